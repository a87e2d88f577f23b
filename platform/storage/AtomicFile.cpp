#include "platform/storage/AtomicFile.hpp"

#include <cerrno>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include "platform/Error.hpp"

namespace fw {

namespace {

AtomicFile::Hook& atomicFileHook() {
    static AtomicFile::Hook h;
    return h;
}

// Runs the test hook; false (with errno EIO) when it asks the step to fail.
bool passes(AtomicFile::Step step) {
    if (atomicFileHook() && !atomicFileHook()(step)) {
        errno = EIO;
        return false;
    }
    return true;
}

std::string reason(const std::string& what, const std::string& path) {
    return what + " " + path + ": " + std::strerror(errno);
}

std::string folderOf(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

bool writeAll(int fd, const char* data, size_t size) {
    size_t done = 0;
    while (done < size) {
        size_t want = size - done < AtomicFile::CHUNK ? size - done : AtomicFile::CHUNK;
        ssize_t n = ::write(fd, data + done, want);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) {
            errno = EIO;
            return false;
        }
        done += static_cast<size_t>(n);
        if (!passes(AtomicFile::Step::WROTE_CHUNK)) return false;
    }
    return true;
}

// Copies src to dst durably (for file systems without hard links).
bool copyFile(const std::string& src, const std::string& dst) {
    int in = ::open(src.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return false;
    int out = ::open(dst.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (out < 0) {
        ::close(in);
        return false;
    }
    char buf[16384];
    bool ok = true;
    for (;;) {
        ssize_t n = ::read(in, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) { ok = false; break; }
        if (n == 0) break;
        if (!writeAll(out, buf, static_cast<size_t>(n))) { ok = false; break; }
    }
    ::close(in);
    if (ok && ::fsync(out) != 0) ok = false;
    if (::close(out) != 0) ok = false;
    if (!ok) ::unlink(dst.c_str());
    return ok;
}

// Something other than a plain file where a temporary file goes (a folder, a pipe, a link) would
// block every later write; it is moved aside like a damaged file. False when that failed.
bool clearWayFor(const std::string& tmp) {
    struct stat st;
    if (::lstat(tmp.c_str(), &st) != 0 || S_ISREG(st.st_mode)) return true;
    return !AtomicFile::setAside(tmp).empty();
}

// Makes backupPath a copy of path. The old backup is replaced only by a whole new one.
void makeBackup(const std::string& path, const std::string& backupPath) {
    const std::string fresh = backupPath + ".tmp";
    if (!clearWayFor(fresh)) return;
    ::unlink(fresh.c_str());
    bool made = (passes(AtomicFile::Step::BACKUP_LINK) && ::link(path.c_str(), fresh.c_str()) == 0) ||
                copyFile(path, fresh);
    if (made && ::rename(fresh.c_str(), backupPath.c_str()) == 0) return;
    ::unlink(fresh.c_str());
}

} // namespace

void AtomicFile::setHook(Hook h) { atomicFileHook() = std::move(h); }

AtomicFile::Result AtomicFile::write(const std::string& path, const std::string& bytes,
                                     const std::string& backupPath) {
    Result r;
    const std::string tmp = path + ".tmp";
    auto failWith = [&](const std::string& error, int fd) {
        int saved = errno;
        if (fd >= 0) ::close(fd);
        ::unlink(tmp.c_str());
        errno = saved;
        r.error = error;
        return r;
    };

    if (!clearWayFor(tmp)) return failWith(reason("cannot move aside what blocks", tmp), -1);
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return failWith(reason("cannot create", tmp), -1);
    if (!writeAll(fd, bytes.data(), bytes.size())) return failWith(reason("cannot write", tmp), fd);
    if (::fsync(fd) != 0 || !passes(Step::SYNCED)) return failWith(reason("cannot sync", tmp), fd);
    if (::close(fd) != 0) return failWith(reason("cannot close", tmp), -1);

    if (!backupPath.empty()) {
        struct stat st;
        // The current file was written by us, so it is a good one to keep.
        if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) makeBackup(path, backupPath);
    }

    if (!passes(Step::BEFORE_RENAME) || ::rename(tmp.c_str(), path.c_str()) != 0)
        return failWith(reason("cannot replace", path), -1);
    if (!passes(Step::RENAMED)) {
        r.error = reason("cannot sync the folder of", path);
        return r;
    }
    std::string folder = folderOf(path);
    int dfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd < 0) {
        r.error = reason("cannot open the folder", folder);
        return r;
    }
    bool synced = ::fsync(dfd) == 0;
    int saved = errno;
    ::close(dfd);
    errno = saved;
    if (!synced && errno != EINVAL) {
        r.error = reason("cannot sync the folder", folder);
        return r;
    }
    r.ok = true;
    return r;
}

std::optional<std::string> AtomicFile::read(const std::string& path, size_t maxBytes) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        if (errno == ENOENT) return std::nullopt;
        throwError(reason("Cannot open", path));
    }
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st;
    if (::fstat(fd, &st) != 0) throwError(reason("Cannot read", path));
    if (!S_ISREG(st.st_mode)) throwError("Cannot read " + path + ": not a regular file");
    if (static_cast<unsigned long long>(st.st_size) > maxBytes)
        throwError("Cannot read " + path + ": " + std::to_string(st.st_size) + " bytes exceed the limit of " +
                   std::to_string(maxBytes));
    std::string out;
    char buf[16384];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            throwError(reason("Cannot read", path));
        }
        if (n == 0) break;
        out.append(buf, static_cast<size_t>(n));
        // The file may grow while we read it.
        if (out.size() > maxBytes)
            throwError("Cannot read " + path + ": more than " + std::to_string(maxBytes) + " bytes");
    }
    return out;
}

std::string AtomicFile::setAside(const std::string& path) {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&now, &tm);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &tm);
    std::string base = path + ".corrupt-" + stamp;
    for (int n = 0; n < 1000; ++n) {
        std::string target = n == 0 ? base : base + "-" + std::to_string(n);
        struct stat st;
        if (::lstat(target.c_str(), &st) == 0) continue;
        if (::rename(path.c_str(), target.c_str()) == 0) return target;
        return "";
    }
    return "";
}

} // namespace fw
