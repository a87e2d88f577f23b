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
// anything holds it. Main thread only.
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

    // Writes the data durably and atomically. minDiskSpace is accepted for callers that pass a
    // size; there is no quota. Returns FLUSHED when the file now holds the data, FAILED otherwise
    // (saving off, data that cannot be stored, write failure); the reason is in get_lastError and
    // in one trace line (repeated failures with the same reason are traced once). Never PENDING.
    SharedObjectFlushStatus flush(int minDiskSpace = 0);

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

    std::string _name;
    std::optional<std::string> _localPath;
    std::string _path;
    Value _data = Value::object();
    std::string _lastError;
    std::string _lastTraced;
    // Set when a damaged file could not be moved aside: writing would destroy it.
    std::string _blocked;
};

} // namespace fw
