#pragma once
// Durable, atomic file replacement and bounded reading, through the host's own file calls
// (FileSystem; SDL's file functions never sync).
//
// write(path, bytes, backup):
//   1. writes the bytes into a temporary file of its own in the same folder,
//      <path>.tmp-<process id>-<random>-<count> (created owner-only, in binary), retrying short
//      and interrupted writes; so two programs writing one file never touch each other's;
//   2. syncs it to the disk (fsync, FlushFileBuffers) and closes it, checking both;
//   3. when <path> exists and a backup path is given, makes the backup a second name of the
//      current file (hard link; a copy where links are not supported), so the last good file
//      survives; the new backup is made beside the old one and replaces it only once whole;
//   4. renames the temporary file over <path> in one step and makes that durable: fsync of the
//      folder on POSIX hosts, a flush of the folder's handle on Windows where the file system
//      allows it (see FileSystem::syncFolder); on Windows after waiting a bounded time for a
//      program that holds <path> open.
// At every point of a crash, <path> is either the old file whole or the new file whole. A failure
// removes the temporary file, leaves <path> as it was and is returned, never thrown.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "platform/Error.hpp"

namespace fw {

class AtomicFile {
public:
    AtomicFile() = delete;

    struct Result {
        bool ok = false;
        std::string error;  // names the file and the OS reason when !ok
        std::string cause;  // the OS reason alone, for the player
    };

    // The points of a write at which the test hook runs.
    // BACKUP_LINK failing makes the backup a copy, as where links are not supported.
    enum class Step { WROTE_CHUNK, SYNCED, BEFORE_RENAME, RENAMED, BACKUP_LINK };
    // Test hook: called at each step; returning false makes that step fail as if the OS had
    // reported an I/O error. It may also stop the process there (crash tests). Empty by default.
    using Hook = std::function<bool(Step)>;
    static void setHook(Hook hook);

    // Bytes are written in chunks of at most this size (the hook sees each one).
    static constexpr size_t CHUNK = 64u * 1024u;

    static Result write(const std::string& path, const std::string& bytes,
                        const std::string& backupPath = "");

    // Reads a whole regular file of at most maxBytes bytes. Returns nullopt when the file does
    // not exist; throws fw::Error naming the path and the reason when it exists but cannot be
    // read, is not a regular file or is too large; Held when another program kept it from
    // readers for longer than the host waits (FileSystem::openForReading): such a file may well
    // be whole.
    class Held : public Error {
    public:
        using Error::Error;
    };
    static std::optional<std::string> read(const std::string& path, size_t maxBytes);

    // Removes the temporary files of writes of `path` that ended without finishing (a crash, a
    // kill): those of a process that no longer runs, and any older than STALE_AFTER_SECONDS.
    // Another running program's write in progress keeps its file. What is not a plain file at
    // such a name is moved aside (setAside).
    static constexpr double STALE_AFTER_SECONDS = 3600;
    static void removeStaleTemporaries(const std::string& path);

    // Renames a damaged file to <path>.corrupt-<UTC time>[-n] beside it (the time as
    // 20240131T235959Z, a valid name on every host), never replacing an existing file. Returns the new path, or an empty text when the rename failed.
    static std::string setAside(const std::string& path);
    // The folder that holds `path` ("." for a bare name; the root itself for a file in a root).
    static std::string folderOf(const std::string& path);
};

} // namespace fw
