/*
 * Implements the FileSystem calls on POSIX with raw descriptors and errno. A File is a descriptor
 * and an Error is an errno value, so each call reports failure through its return value and leaves
 * the reason in errno for error() and describe(). Every open sets O_CLOEXEC. Files created for
 * private readers and appended files refuse a symbolic link at the path and are created with mode
 * 0600; folders are made with mode 0700.
 */
#include "platform/storage/FileSystem.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include "platform/storage/DataFolder.hpp"

namespace fw {

FileSystem::Error FileSystem::error() { return errno; }
void FileSystem::setError(Error e) { errno = e; }
FileSystem::Error FileSystem::ioError() { return EIO; }
bool FileSystem::isNotFound(Error e) { return e == ENOENT; }
// Always false: no errno value is treated as a file held by someone else.
bool FileSystem::isHeld(Error) { return false; }
std::string FileSystem::describe(Error e) { return std::strerror(e); }

char FileSystem::separator() { return '/'; }
bool FileSystem::isSeparator(char c) { return c == '/'; }
// Only an absolute path has a root, one slash long; "" and "a/b" give 0.
size_t FileSystem::rootLength(const std::string& path) { return !path.empty() && path[0] == '/' ? 1 : 0; }

FileSystem::NameRules FileSystem::nameRules() { return {}; }

FileSystem::File FileSystem::createForWriting(const std::string& path, Readers readers) {
    // ANYONE creates with 0666, reduced by the umask, and follows a link at the path; any other
    // value refuses a link as the last component and creates with 0600. An existing file keeps its
    // own mode; O_TRUNC only empties it.
    if (readers == Readers::ANYONE) return ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
}

FileSystem::File FileSystem::openForReading(const std::string& path) {
    // O_NONBLOCK keeps the open from waiting on a FIFO at the path.
    return ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
}

long long FileSystem::write(File f, const char* data, size_t size) {
    // Retries only when a signal interrupted the call (EINTR); a short write returns its count,
    // and -1 leaves errno set.
    for (;;) {
        ssize_t n = ::write(static_cast<int>(f), data, size);
        if (n >= 0 || errno != EINTR) return n;
    }
}

// Same EINTR retry as write; 0 means end of file.
long long FileSystem::read(File f, char* data, size_t size) {
    for (;;) {
        ssize_t n = ::read(static_cast<int>(f), data, size);
        if (n >= 0 || errno != EINTR) return n;
    }
}

bool FileSystem::sync(File f) { return ::fsync(static_cast<int>(f)) == 0; }

FileSystem::File FileSystem::openForAppending(const std::string& path) {
    return ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
}

// fdatasync flushes the data and only the metadata needed to read it back, unlike sync's fsync.
bool FileSystem::syncData(File f) { return ::fdatasync(static_cast<int>(f)) == 0; }

bool FileSystem::truncate(File f, uint64_t size) {
    return ::ftruncate(static_cast<int>(f), static_cast<off_t>(size)) == 0;
}
bool FileSystem::close(File f) { return ::close(static_cast<int>(f)) == 0; }

bool FileSystem::info(File f, Info& out) {
    struct stat st;
    if (::fstat(static_cast<int>(f), &st) != 0) return false;
    out.regular = S_ISREG(st.st_mode);
    out.size = static_cast<uint64_t>(st.st_size);
    return true;
}

FileSystem::Kind FileSystem::kindOf(const std::string& path, bool followLinks) {
    struct stat st;
    if ((followLinks ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st)) != 0) return Kind::MISSING;
    if (S_ISREG(st.st_mode)) return Kind::FILE;
    if (S_ISDIR(st.st_mode)) return Kind::FOLDER;
    return Kind::OTHER;
}

bool FileSystem::remove(const std::string& path) { return ::unlink(path.c_str()) == 0; }

bool FileSystem::link(const std::string& existing, const std::string& newPath) {
    return ::link(existing.c_str(), newPath.c_str()) == 0;
}

// rename replaces an existing target in one step within one file system.
bool FileSystem::replace(const std::string& from, const std::string& to) {
    return ::rename(from.c_str(), to.c_str()) == 0;
}

// A rename or an open never waits for other programs here.
void FileSystem::setReplaceRetryHook(ReplaceRetryHook) {}
void FileSystem::setOpenRetryHook(ReplaceRetryHook) {}

bool FileSystem::move(const std::string& from, const std::string& to) {
    return ::rename(from.c_str(), to.c_str()) == 0;
}

FileSystem::FolderSync FileSystem::syncFolder(const std::string& folder) {
    // A folder is synced through a descriptor of its own, so entries created or renamed in it
    // reach the disk.
    int dfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd < 0) return FolderSync::CANNOT_OPEN;
    bool synced = ::fsync(dfd) == 0;
    // close may overwrite errno, so the errno of the fsync is saved and put back for the caller.
    int saved = errno;
    ::close(dfd);
    errno = saved;
    // EINVAL means the file system cannot sync a folder at all; that counts as DONE rather than a
    // failure.
    return synced || errno == EINVAL ? FolderSync::DONE : FolderSync::CANNOT_SYNC;
}

bool FileSystem::listFolder(const std::string& folder, std::vector<std::string>& names) {
    DIR* d = ::opendir(folder.c_str());
    if (!d) return false;
    // readdir gives entries in no set order; names are appended to whatever the vector already
    // holds.
    while (const dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(d);
    return true;
}

// Looks at the link itself (lstat), not its target; -1 when either call fails, and a negative age
// when the file's time lies ahead of the clock.
double FileSystem::secondsSinceWritten(const std::string& path) {
    struct stat st;
    struct timespec now;
    if (::lstat(path.c_str(), &st) != 0 || ::clock_gettime(CLOCK_REALTIME, &now) != 0) return -1;
    // Seconds and nanoseconds are subtracted apart, so a borrow gives a negative fraction: now
    // 10.2 s and written 9.8 s give (10 - 9) + (-0.6) = 0.4.
    return static_cast<double>(now.tv_sec - st.st_mtim.tv_sec) + (now.tv_nsec - st.st_mtim.tv_nsec) / 1e9;
}

long FileSystem::processId() { return static_cast<long>(::getpid()); }

bool FileSystem::processRuns(long id) {
    // Ids that do not fit in pid_t are refused before kill, since a truncated id would name
    // another process; 0 and negative ids would signal a process group.
    if (id <= 0 || static_cast<long>(static_cast<pid_t>(id)) != id) return false;
    // EPERM: it runs, as another user.
    return ::kill(static_cast<pid_t>(id), 0) == 0 || errno != ESRCH;
}

// An existing entry at the path counts as made, whatever its kind.
bool FileSystem::makeFolder(const std::string& path) { return ::mkdir(path.c_str(), 0700) == 0 || errno == EEXIST; }

// access checks with the real, not the effective, user and group ids.
bool FileSystem::canList(const std::string& folder) { return ::access(folder.c_str(), R_OK | X_OK) == 0; }
bool FileSystem::canWriteInto(const std::string& folder) { return ::access(folder.c_str(), W_OK) == 0; }

// gmtime_r writes into the local tm rather than a shared static one.
std::tm FileSystem::utcTime(std::time_t t) {
    std::tm tm{};
    gmtime_r(&t, &tm);
    return tm;
}

std::string FileSystem::userDataBase(std::string& whyNone) {
    // An empty result signals failure; whyNone is set only then.
    std::string base = DataFolder::baseFolder(std::getenv("XDG_DATA_HOME"), std::getenv("HOME"));
    if (base.empty()) whyNone = "neither XDG_DATA_HOME nor HOME is an absolute path";
    return base;
}

std::string FileSystem::homeFromAccount() {
    // sysconf gives -1 when there is no fixed limit; 16384 bytes are used then.
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buf(size > 0 ? static_cast<size_t>(size) : 16384);
    struct passwd pw;
    struct passwd* result = nullptr;
    // getpwuid_r returns 0 with a null result when the account has no entry, so the result pointer
    // is checked as well as the return value.
    if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &result) != 0 || !result || !result->pw_dir) return "";
    return result->pw_dir;
}

} // namespace fw
