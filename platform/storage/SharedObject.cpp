/*
 * Keeps one in-memory record per name and local path, read from a JSON file when opened and
 * written back either at once or through StoreWriter's background queue. getLocal works out the
 * file path, reuses a live object from a process-wide map of weak pointers, and otherwise builds
 * and opens a new one. open reads the main file and then the backup, moving damaged files aside
 * and setting _blocked when writing could destroy a file. Every write goes through serialiseFor,
 * then writeNow or StoreWriter::post. _synced tracks what the file holds so changed can compare,
 * and collect turns background failures into _lastError.
 */
#include "platform/storage/SharedObject.hpp"

#include "platform/Error.hpp"
#include "platform/Host.hpp"
#include "platform/Trace.hpp"
#include "platform/storage/AtomicFile.hpp"
#include "platform/storage/DataFolder.hpp"
#include "platform/storage/FileSystem.hpp"
#include "platform/storage/StoreFormat.hpp"
#include "platform/storage/StoreWriter.hpp"

namespace fw {

namespace {

// Weak pointers let the map find a live object without keeping it alive; the function-local static
// is built on first use.
std::map<std::string, std::weak_ptr<SharedObject>>& openObjects() {
    static std::map<std::string, std::weak_ptr<SharedObject>> objects;
    return objects;
}

// The file for a name, creating the local path's sub-folder; empty when saving is off.
std::string resolvePath(const std::string& name, const std::optional<std::string>& localPath) {
    std::string folder = DataFolder::path();
    // An empty path turns saving off: every write method then refuses, and open reads nothing.
    if (folder.empty()) return "";
    if (localPath) {
        // A local path puts the file one folder down, as "<folder>path=<encoded local
        // path><separator><encoded name>.json".
        folder += "path=" + DataFolder::encodeName(*localPath) + FileSystem::separator();
        if (!FileSystem::makeFolder(folder)) {
            FW_TRACE("Saving is off for " + name + ": cannot create " + folder + ": " +
                     FileSystem::describe(FileSystem::error()));
            return "";
        }
    }
    return folder + DataFolder::encodeName(name) + ".json";
}

// Reads and parses one file: its record, nullopt when it does not exist; throws fw::Error when it
// exists but is damaged.
std::optional<Value> readStore(const std::string& path) {
    auto bytes = AtomicFile::read(path, StoreFormat::MAX_BYTES);
    if (!bytes) return std::nullopt;
    return StoreFormat::parse(*bytes);
}

} // namespace

std::shared_ptr<SharedObject> SharedObject::getLocal(const std::string& name,
                                                     const std::optional<std::string>& localPath) {
    std::string path = resolvePath(name, localPath);
    // The flag keeps "no local path" ("0") apart from an empty one ("1"); for example, name "s"
    // without a local path gives path + "\n0\ns".
    std::string key = path + '\n' + (localPath ? "1" + *localPath : std::string("0")) + '\n' + name;
    auto& objects = openObjects();
    // Dead entries are pruned on every call, so the map does not keep names that nothing holds any
    // more.
    for (auto it = objects.begin(); it != objects.end();) {
        if (it->second.expired()) it = objects.erase(it);
        else ++it;
    }
    // operator[] inserts an empty weak pointer when the key is new; lock then returns null, and
    // that entry is overwritten below.
    if (auto found = objects[key].lock()) return found;
    // The constructor is private, so make_shared cannot reach it.
    std::shared_ptr<SharedObject> object(new SharedObject(name, localPath));
    // _path must be set before open, which does nothing on an empty path.
    object->_path = path;
    object->open();
    objects[key] = object;
    return object;
}

SharedObject::SharedObject(std::string name, std::optional<std::string> localPath)
    : _name(std::move(name)), _localPath(std::move(localPath)) {}

SharedObject::~SharedObject() {
    if (_path.empty()) return;
    // Bytes that flushLater left waiting are taken off the queue and written on this thread, so
    // the last hand-over still reaches the file; the null pointer leaves _synced alone.
    if (auto bytes = StoreWriter::take(_path)) writeNow(*bytes, nullptr);
    collect();
}

void SharedObject::open() {
    if (_path.empty()) return;
    const bool writable = DataFolder::writable();
    if (writable) {  // left by an interrupted save
        AtomicFile::removeStaleTemporaries(_path);
        AtomicFile::removeStaleTemporaries(get_backupPath());
    }

    std::string problem, keptAs;
    bool held = false;
    try {
        // A good main file means the backup is never read, and changed stays false until the data
        // is edited.
        if (auto data = readStore(_path)) {
            _data = std::move(*data);
            _synced = _data;
            return;
        }
    } catch (const AtomicFile::Held& e) {
        // Most likely whole: it stays as it is, and nothing is written over it this run.
        problem = e.text();
        held = true;
        _blocked = "Cannot save " + _name + ": " + _path + " is held by another program";
        _blockedCause = "another program holds the save";
    } catch (const Error& e) {
        problem = e.text();
        if (writable) keptAs = AtomicFile::setAside(_path);
        if (keptAs.empty())
            _blocked = "Cannot save " + _name + ": the damaged file " + _path + " could not be moved aside";
    }

    const std::string backup = get_backupPath();
    std::string backupProblem;
    bool fromBackup = false;
    // This is reached when the main file is missing, held or damaged; the backup is tried in each
    // case.
    try {
        if (auto data = readStore(backup)) {
            _data = std::move(*data);
            // _synced stays empty after opening from the backup, so changed reports true and the
            // next flush rewrites the main file.
            fromBackup = true;
        }
    } catch (const AtomicFile::Held& e) {
        backupProblem = e.text() + ", left as it is";
    } catch (const Error& e) {
        backupProblem = e.text();
        std::string backupKept = writable ? AtomicFile::setAside(backup) : "";
        if (backupKept.empty())
            _blocked = "Cannot save " + _name + ": the damaged backup " + backup + " could not be moved aside";
        else
            backupProblem += ", kept as " + backupKept;
    }
    // Neither file exists and nothing failed: the empty record counts as what the file holds.
    if (problem.empty() && !fromBackup && backupProblem.empty()) {  // never saved
        _synced = Value::object();
        return;
    }
    if (!keptAs.empty() || !backupProblem.empty()) host::storeChanged();

    std::string message = "Store " + _name + ": ";
    if (!problem.empty())
        message += problem + (held ? " (left as it is)"
                                   : keptAs.empty() ? " (could not move it aside)" : ", kept as " + keptAs);
    else
        message += _path + " is missing";
    if (!backupProblem.empty()) message += "; backup damaged: " + backupProblem;
    message += fromBackup ? "; opened the backup" : "; opened empty";
    FW_TRACE(message);
}

SharedObjectFlushStatus SharedObject::flush(int) {
    std::string text;
    // Returning here, before take, leaves any waiting hand-over in the queue.
    if (auto refused = serialiseFor(text)) return *refused;  // what waits is still written
    // A write still waiting would otherwise land after this one.
    StoreWriter::take(_path);
    // This runs after take, so a failure of the write that was under way is traced before this
    // write's result.
    collect();
    // On success, _synced becomes exactly the data just written.
    return writeNow(text, &_data);
}

SharedObjectFlushStatus SharedObject::flushLater(int, std::function<void()> written) {
    collect();
    std::string text;
    if (auto refused = serialiseFor(text)) return *refused;
    // post returns false when there is no writer thread and the host cannot schedule a write after
    // the frame; the bytes are then written here.
    if (!StoreWriter::post(_path, text, get_backupPath(), std::move(written))) return writeNow(text, &_data);
    // _synced is set on hand-over, before the disk is touched; collect resets it if that write
    // later fails.
    _synced = _data;
    return SharedObjectFlushStatus::PENDING;
}

SharedObjectFlushStatus SharedObject::finishWrites() {
    if (_path.empty()) return flush();
    // The bytes waiting are those of _synced, set when they were handed over.
    if (auto bytes = StoreWriter::take(_path)) return writeNow(*bytes, nullptr);
    collect();
    // _synced is empty after any collected failure, so the result is FAILED.
    return _synced ? SharedObjectFlushStatus::FLUSHED : SharedObjectFlushStatus::FAILED;
}

bool SharedObject::changed() {
    collect();
    return !_synced || *_synced != _data;
}

std::optional<SharedObjectFlushStatus> SharedObject::serialiseFor(std::string& text) {
    // The checks run in order: no folder, read-only folder, blocked, then unstorable data. The
    // first two set _lastError without tracing, because the folder lookup already traced them.
    if (_path.empty()) {
        // The missing data folder was traced once when it was looked up.
        _lastError = "Cannot save " + _name + ": saving is off (no data folder)";
        StoreWriter::record(_name, false, "there is no folder to save in");
        return SharedObjectFlushStatus::FAILED;
    }
    if (!DataFolder::writable()) {
        // Traced once when the folder was looked up; what it holds stays as it is.
        _lastError = "Cannot save " + _name + ": saving is off (the data folder is read-only)";
        StoreWriter::record(_path, false, "the save folder is read-only");
        return SharedObjectFlushStatus::FAILED;
    }
    if (!_blocked.empty()) {
        StoreWriter::record(_path, false, _blockedCause);
        return fail(_blocked);
    }
    try {
        text = StoreFormat::serialise(_data);
    } catch (const Error& e) {
        StoreWriter::record(_path, false, "the data cannot be stored");
        return fail("Cannot save " + _name + ": " + e.text());
    }
    return std::nullopt;
}

SharedObjectFlushStatus SharedObject::writeNow(const std::string& text, const Value* written) {
    AtomicFile::Result r = AtomicFile::write(_path, text, get_backupPath());
    StoreWriter::record(_path, r.ok, r.cause);
    if (!r.ok) {
        // After a failed write the file's contents are unknown, so the data counts as changed.
        _synced.reset();
        return fail("Cannot save " + _name + ": " + r.error);
    }
    // A null pointer (from the destructor or finishWrites) leaves _synced as it is, since it
    // already describes these bytes from their hand-over.
    if (written) _synced = *written;
    host::storeChanged();
    _lastError.clear();
    // Clearing this lets the next failure be traced even when its reason repeats the earlier one.
    _lastTraced.clear();
    return SharedObjectFlushStatus::FLUSHED;
}

void SharedObject::collect() {
    if (_path.empty()) return;
    // failure removes the reason as it returns it, so each background failure is reported once.
    if (auto why = StoreWriter::failure(_path)) {
        _synced.reset();
        fail("Cannot save " + _name + ": " + *why);
    }
}

SharedObjectFlushStatus SharedObject::fail(const std::string& reason) {
    _lastError = reason;
    // The same reason twice in a row is traced only once, though _lastError is still set each
    // time.
    if (reason != _lastTraced) {
        FW_TRACE(reason);
        _lastTraced = reason;
    }
    return SharedObjectFlushStatus::FAILED;
}

void SharedObject::clear() {
    _data = Value::object();
    // The memory is emptied even when the files must stay; _synced is then untouched, so changed
    // reports true.
    if (_path.empty() || !_blocked.empty() || !DataFolder::writable()) return;
    StoreWriter::take(_path);  // it would bring the file back
    collect();
    FileSystem::remove(_path);
    FileSystem::remove(get_backupPath());
    // Both files are gone, so an empty record now matches the disk.
    _synced = Value::object();
    host::storeChanged();
}

} // namespace fw
