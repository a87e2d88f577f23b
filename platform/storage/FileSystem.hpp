#pragma once
// The file calls of the storage classes, implemented once per host: platform/posix/ (Linux and the
// browser) and platform/windows/. Paths are UTF-8 text; Windows accepts either separator and
// converts to UTF-16 at every call. A call that fails returns false (or NO_FILE, or -1) and leaves
// its reason in error(), as errno does; callers that clean up after a failure save and restore it.
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

namespace fw {

class FileSystem {
public:
    FileSystem() = delete;

    // An open file: a descriptor, or a HANDLE on Windows.
    using File = std::intptr_t;
    static constexpr File NO_FILE = -1;

    // The reason of the last failure on this thread: errno, or a Windows error code.
    using Error = int;
    static Error error();
    static void setError(Error e);
    // The reason given when the test hook fails a step.
    static Error ioError();
    static bool isNotFound(Error e);
    // Whether the reason says another program has the file open in a way that keeps us out for
    // a moment (Windows: access denied, sharing and lock violations); never on POSIX hosts.
    static bool isHeld(Error e);
    static std::string describe(Error e);

    // The separator this host writes; on Windows '\\' and '/' both end a component.
    static char separator();
    static bool isSeparator(char c);
    // The length of the root that starts the path ("/", "C:\", "\\server\share\"); 0 when relative.
    static size_t rootLength(const std::string& path);

    // What a host's file names cannot tell apart or refuse (see DataFolder::encodeName).
    struct NameRules {
        bool caseBlind = false;     // names that differ only in case are one file
        bool windowsNames = false;  // device names (CON, NUL, COM1...) and a trailing '.' are refused
    };
    static NameRules nameRules();

    // Who may read a file this program creates.
    enum class Readers {
        OWNER,   // owner-only where the host has modes (Windows: the folder's ACL); never opened
                 // through a link on POSIX hosts: callers move links aside first
        ANYONE,  // as the user's umask allows, through a link as the path says: files the user
                 // asked for (images, logs)
    };
    // A new or emptied file for writing, in binary.
    static File createForWriting(const std::string& path, Readers readers = Readers::OWNER);
    // A file for reading; opening never waits for a FIFO's writer. On Windows a file that another
    // program keeps from readers (a rename over it under way, a tool that shares no reading) is
    // tried again for a bounded time (1.6 s), as replace does.
    static File openForReading(const std::string& path);
    // Bytes moved, or -1; interrupted calls are retried. Either may move fewer bytes than asked.
    static long long write(File f, const char* data, size_t size);
    static long long read(File f, char* data, size_t size);
    // Writes all `size` bytes, in as many writes as it takes; false, with the error set, when one
    // fails or writes nothing.
    static bool writeAll(File f, const char* data, size_t size);
    // Flushes the file's bytes to the disk.
    static bool sync(File f);
    // A file that grows at its end, created owner-only when missing; other programs may read,
    // write and delete it meanwhile. POSIX hosts write at the end whoever else writes (O_APPEND);
    // Windows at the end of what this handle wrote, with truncate moving it back.
    static File openForAppending(const std::string& path);
    // Flushes the file's bytes and its size, not its times (fdatasync; on Windows as sync).
    static bool syncData(File f);
    // Cuts a file opened for appending back to `size` bytes; the next write lands there.
    static bool truncate(File f, uint64_t size);
    static bool close(File f);
    struct Info {
        bool regular = false;
        uint64_t size = 0;
    };
    static bool info(File f, Info& out);

    enum class Kind { MISSING, FILE, FOLDER, OTHER };
    // MISSING also when the path cannot be looked at (error() says why). Without following links,
    // a link is OTHER.
    static Kind kindOf(const std::string& path, bool followLinks);
    // Deletes a file, as unlink does: a read-only file too (Windows).
    static bool remove(const std::string& path);
    // newPath becomes a second name of the existing file (false where links are not supported).
    static bool link(const std::string& existing, const std::string& newPath);
    // Puts `from` in the place of the file `to` in one step, whatever `to`'s own attributes
    // (Windows: a read-only `to` loses the attribute). On Windows a `to` that another program
    // holds open is tried again for a bounded time (1.6 s) before the call fails. The rename is
    // durable once syncFolder returns.
    static bool replace(const std::string& from, const std::string& to);
    // Test hook: called before each wait of replace for another program to let go (Windows),
    // with the attempt that failed (from 1) and why. Empty by default.
    using ReplaceRetryHook = std::function<void(int attempt, Error why)>;
    static void setReplaceRetryHook(ReplaceRetryHook hook);
    // Test hook: the same for openForReading.
    static void setOpenRetryHook(ReplaceRetryHook hook);
    // Renames a file or a folder to a name that does not exist yet.
    static bool move(const std::string& from, const std::string& to);

    // The names in a folder, without "." and ".."; false when it cannot be listed.
    static bool listFolder(const std::string& folder, std::vector<std::string>& names);
    // Seconds since the file (not what a link points to) was last written; -1 when it cannot be
    // looked at.
    static double secondsSinceWritten(const std::string& path);
    // This process's id, and whether a process of that id runs on this machine (true when that
    // cannot be known).
    static long processId();
    static bool processRuns(long id);

    // Makes the renames in a folder durable: fsync of the folder on POSIX hosts (a file system that
    // cannot sync folders counts as done); on Windows a flush of the folder's handle where the
    // file system allows one, else done: the journal commits the rename within seconds.
    enum class FolderSync { DONE, CANNOT_OPEN, CANNOT_SYNC };
    static FolderSync syncFolder(const std::string& folder);
    // Creates one folder, owner-only where the host has modes. True when it exists already.
    static bool makeFolder(const std::string& path);
    // Whether this process may list the folder, and add files to it.
    static bool canList(const std::string& folder);
    static bool canWriteInto(const std::string& folder);

    static std::tm utcTime(std::time_t t);

    // The folder under which the data folder is made, without a trailing separator (see
    // DataFolder.hpp); empty, with the reason in whyNone, when the host gives none.
    static std::string userDataBase(std::string& whyNone);
    // The home folder from the account database (POSIX hosts); empty when there is none.
    static std::string homeFromAccount();
};

inline bool FileSystem::writeAll(File f, const char* data, size_t size) {
    for (size_t done = 0; done < size;) {
        const long long n = write(f, data + done, size - done);
        if (n == 0) setError(ioError());
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

} // namespace fw
