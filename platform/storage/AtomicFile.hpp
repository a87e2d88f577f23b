#pragma once
// Durable, atomic file replacement and bounded reading, through the host's own file calls
// (FileSystem; SDL's file functions never sync).
//
// write(path, bytes, backup):
//   1. writes the bytes into <path>.tmp in the same folder (created owner-only, truncated, in
//      binary), retrying short and interrupted writes;
//   2. syncs it to the disk (fsync, FlushFileBuffers) and closes it, checking both;
//   3. when <path> exists and a backup path is given, makes the backup a second name of the
//      current file (hard link; a copy where links are not supported), so the last good file
//      survives; the new backup is made beside the old one and replaces it only once whole;
//   4. renames <path>.tmp over <path> in one step and makes that durable: fsync of the folder on
//      POSIX hosts; on Windows the rename itself is written through (there is no folder sync).
// At every point of a crash, <path> is either the old file whole or the new file whole. A failure
// removes the temporary file, leaves <path> as it was and is returned, never thrown. Anything
// but a plain file in the temporary file's place is moved aside (see setAside) first.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>

namespace fw {

class AtomicFile {
public:
    AtomicFile() = delete;

    struct Result {
        bool ok = false;
        std::string error;  // names the file and the OS reason when !ok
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
    // read, is not a regular file or is too large.
    static std::optional<std::string> read(const std::string& path, size_t maxBytes);

    // Renames a damaged file to <path>.corrupt-<UTC time>[-n] beside it (the time as
    // 20240131T235959Z, a valid name on every host), never replacing an existing file. Returns the new path, or an empty text when the rename failed.
    static std::string setAside(const std::string& path);
};

} // namespace fw
