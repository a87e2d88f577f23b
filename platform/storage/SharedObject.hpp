#pragma once
// A local shared object: a named record of plain values kept in a file under the user's data
// folder (see DataFolder), read when the object is opened and written by flush.
//
// Files: <folder>/<encoded name>.json, with the last good version kept as .json.bak. With a
// local path the file lies in a sub-folder "path=<encoded local path>". Names never escape the
// folder.
//
// Safety: flush writes durably and atomically (see AtomicFile) and reports failure by its status;
// the previous file then survives whole. A file that cannot be read or parsed is renamed aside
// (.corrupt-<time>), never deleted or overwritten; the object then opens from the backup, or
// empty, with one trace line. When no data folder can be had the object works in memory only and
// flush reports FAILED. A data folder that can be read but not written is read, and then treated
// as no folder for writing: flush reports FAILED and nothing there is changed.
//
// Objects are shared: getLocal with the same name and local path returns the same object while
// anything holds it; an object let go of writes what flushLater left waiting first. Main thread
// only.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "platform/Value.hpp"

namespace fw {

enum class SharedObjectFlushStatus { FLUSHED, PENDING, FAILED };

class SharedObject {
public:
    // Opens (or returns the open) shared object of that name. Never throws for file trouble.
    static std::shared_ptr<SharedObject> getLocal(const std::string& name,
                                                  const std::optional<std::string>& localPath = std::nullopt);

    // The stored record. Always a record (object); callers may change it freely, nothing reaches
    // the file before flush. Do not replace it with a non-record.
    Value& get_data() { return _data; }
    const Value& get_data() const { return _data; }

    // The name given to getLocal.
    const std::string& get_name() const { return _name; }
    // The local path given to getLocal, if any.
    const std::optional<std::string>& get_localPath() const { return _localPath; }
    // The file that holds the object; empty when saving is off.
    const std::string& get_path() const { return _path; }
    // The copy of the previous version, beside the file; empty when saving is off.
    std::string get_backupPath() const { return _path.empty() ? "" : _path + ".bak"; }

    // Writes the data durably and atomically, now. minDiskSpace is accepted for callers that pass
    // a size; there is no quota. Returns FLUSHED when the file now holds the data, FAILED otherwise
    // (saving off, data that cannot be stored, write failure); the reason is in get_lastError and
    // in one trace line (repeated failures with the same reason are traced once). Never PENDING.
    // A write that flushLater left waiting is dropped: this one takes its place.
    SharedObjectFlushStatus flush(int minDiskSpace = 0);

    // The same, with the file written moments later on the store writer's thread (StoreWriter),
    // so that the caller never waits for the disk: the data is serialised now, and later flushes
    // of either kind keep their order. PENDING once handed over; FLUSHED where the host has no
    // threads (the file was written at once); FAILED, as flush, when saving is off or the data
    // cannot be stored. A background write that failed is traced by the next call on this object,
    // and the data then counts as changed. `written` runs on the writer's thread once these bytes
    // are on the disk (see StoreWriter::post).
    SharedObjectFlushStatus flushLater(int minDiskSpace = 0, std::function<void()> written = {});

    // Writes now what flushLater left waiting, after any write of it under way. FLUSHED when
    // the file holds everything handed over, FAILED when a write failed or saving is off.
    SharedObjectFlushStatus finishWrites();

    // Whether the data differs from what the file holds as far as this object knows: what it read
    // when it opened, or what it last wrote or handed over. True when that is not known (opened
    // from the backup, saving off, or the last write failed).
    bool changed();

    // Empties the data and deletes the object's file and its backup.
    void clear();

    // Why the last flush failed; empty after a success.
    const std::string& get_lastError() const { return _lastError; }

    SharedObject(const SharedObject&) = delete;
    SharedObject& operator=(const SharedObject&) = delete;
    ~SharedObject();

private:
    SharedObject(std::string name, std::optional<std::string> localPath);
    void open();
    SharedObjectFlushStatus fail(const std::string& reason);
    // The data's bytes into `text`, or why they cannot be written (saving off, unstorable data).
    std::optional<SharedObjectFlushStatus> serialiseFor(std::string& text);
    // Writes the bytes on this thread; `written` is the data they hold (null: what _synced says).
    SharedObjectFlushStatus writeNow(const std::string& text, const Value* written);
    // Reports a background write that failed since the last look.
    void collect();

    std::string _name;
    std::optional<std::string> _localPath;
    std::string _path;
    Value _data = Value::object();
    std::string _lastError;
    std::string _lastTraced;
    // What the file holds, or will once the writer is done, as far as this object knows.
    std::optional<Value> _synced;
    // Set when a damaged file could not be moved aside, or another program held the file when it
    // was read: writing would destroy it. The cause is what the player is told.
    std::string _blocked;
    std::string _blockedCause = "a damaged save is in the way";
};

} // namespace fw
