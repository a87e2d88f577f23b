#include "platform/storage/AtomicFile.hpp"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <random>
#include <vector>

#include "platform/Error.hpp"
#include "platform/storage/FileSystem.hpp"

namespace fw {

namespace {

using FS = FileSystem;

// Never destroyed: the writer's thread reads it, also while the program ends. Made on first use
// without registering a destructor, which on Windows would wait for the lock exit() holds.
AtomicFile::Hook& atomicFileHook() {
    static auto* h = new AtomicFile::Hook;
    return *h;
}

// Runs the test hook; false (with an I/O error) when it asks the step to fail.
bool passes(AtomicFile::Step step) {
    if (atomicFileHook() && !atomicFileHook()(step)) {
        FS::setError(FS::ioError());
        return false;
    }
    return true;
}

std::string reason(const std::string& what, const std::string& path) {
    return what + " " + path + ": " + FS::describe(FS::error());
}

bool writeAll(FS::File f, const char* data, size_t size) {
    size_t done = 0;
    while (done < size) {
        const size_t want = size - done < AtomicFile::CHUNK ? size - done : AtomicFile::CHUNK;
        if (!FS::writeAll(f, data + done, want)) return false;
        done += want;
        if (!passes(AtomicFile::Step::WROTE_CHUNK)) return false;
    }
    return true;
}

constexpr const char* TEMPORARY = ".tmp-";

// A temporary name no other write uses, in this process or another that shares the folder:
// <path>.tmp-<process id>-<random>-<count>. Two copies of the game on one store thus never write
// into, or rename, each other's file.
std::string temporaryFor(const std::string& path) {
    static std::atomic<uint64_t> count{0};
    std::random_device random;
    const uint64_t bits = (static_cast<uint64_t>(random()) << 32) ^ random();
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(bits));
    return path + TEMPORARY + std::to_string(FS::processId()) + "-" + hex + "-" + std::to_string(++count);
}

// Copies src to dst durably (for file systems without hard links).
bool copyFile(const std::string& src, const std::string& dst) {
    FS::File in = FS::openForReading(src);
    if (in == FS::NO_FILE) return false;
    FS::File out = FS::createForWriting(dst);
    if (out == FS::NO_FILE) {
        FS::close(in);
        return false;
    }
    char buf[16384];
    bool ok = true;
    for (;;) {
        long long n = FS::read(in, buf, sizeof buf);
        if (n < 0) { ok = false; break; }
        if (n == 0) break;
        if (!writeAll(out, buf, static_cast<size_t>(n))) { ok = false; break; }
    }
    FS::close(in);
    if (ok && !FS::sync(out)) ok = false;
    if (!FS::close(out)) ok = false;
    if (!ok) FS::remove(dst);
    return ok;
}

// Makes backupPath a copy of path. The old backup is replaced only by a whole new one.
void makeBackup(const std::string& path, const std::string& backupPath) {
    const std::string fresh = temporaryFor(backupPath);
    bool made = (passes(AtomicFile::Step::BACKUP_LINK) && FS::link(path, fresh)) || copyFile(path, fresh);
    if (made) FS::replace(fresh, backupPath);
    // Gone once renamed; but a rename between two names of one file (the backup already is the
    // current file: another program made it so, or a write ended before its rename) does nothing.
    FS::remove(fresh);
}

} // namespace

std::string AtomicFile::folderOf(const std::string& path) {
    size_t root = FS::rootLength(path);
    size_t slash = path.size();
    while (slash > root && !FS::isSeparator(path[slash - 1])) --slash;
    if (slash == 0) return ".";
    if (slash <= root) return path.substr(0, root);
    return path.substr(0, slash - 1);
}

void AtomicFile::setHook(Hook h) { atomicFileHook() = std::move(h); }

AtomicFile::Result AtomicFile::write(const std::string& path, const std::string& bytes,
                                     const std::string& backupPath) {
    Result r;
    const std::string tmp = temporaryFor(path);
    auto failWith = [&](const std::string& error, FS::File f) {
        FS::Error saved = FS::error();
        if (f != FS::NO_FILE) FS::close(f);
        FS::remove(tmp);
        FS::setError(saved);
        r.error = error;
        r.cause = FS::describe(saved);
        return r;
    };

    // The reasons name the file, not its temporary name, so that one fault repeated reads the same.
    FS::File f = FS::createForWriting(tmp);
    if (f == FS::NO_FILE) return failWith(reason("cannot create the temporary file of", path), FS::NO_FILE);
    if (!writeAll(f, bytes.data(), bytes.size()))
        return failWith(reason("cannot write the temporary file of", path), f);
    if (!FS::sync(f) || !passes(Step::SYNCED)) return failWith(reason("cannot sync the temporary file of", path), f);
    if (!FS::close(f)) return failWith(reason("cannot close the temporary file of", path), FS::NO_FILE);

    // The current file was written by us, so it is a good one to keep.
    if (!backupPath.empty() && FS::kindOf(path, false) == FS::Kind::FILE) makeBackup(path, backupPath);

    if (!passes(Step::BEFORE_RENAME) || !FS::replace(tmp, path))
        return failWith(reason("cannot replace", path), FS::NO_FILE);
    if (!passes(Step::RENAMED)) {
        r.error = reason("cannot sync the folder of", path);
        r.cause = FS::describe(FS::error());
        return r;
    }
    const std::string folder = folderOf(path);
    switch (FS::syncFolder(folder)) {
    case FS::FolderSync::CANNOT_OPEN:
        r.error = reason("cannot open the folder", folder);
        r.cause = FS::describe(FS::error());
        return r;
    case FS::FolderSync::CANNOT_SYNC:
        r.error = reason("cannot sync the folder", folder);
        r.cause = FS::describe(FS::error());
        return r;
    case FS::FolderSync::DONE:
        break;
    }
    r.ok = true;
    return r;
}

std::optional<std::string> AtomicFile::read(const std::string& path, size_t maxBytes) {
    FS::File f = FS::openForReading(path);
    if (f == FS::NO_FILE) {
        if (FS::isNotFound(FS::error())) return std::nullopt;
        if (FS::isHeld(FS::error())) throw Held(reason("Cannot open", path));
        throwError(reason("Cannot open", path));
    }
    struct Closer {
        FS::File f;
        ~Closer() { FS::close(f); }
    } closer{f};
    FS::Info info;
    if (!FS::info(f, info)) throwError(reason("Cannot read", path));
    if (!info.regular) throwError("Cannot read " + path + ": not a regular file");
    if (info.size > maxBytes)
        throwError("Cannot read " + path + ": " + std::to_string(info.size) + " bytes exceed the limit of " +
                   std::to_string(maxBytes));
    std::string out;
    char buf[16384];
    for (;;) {
        long long n = FS::read(f, buf, sizeof buf);
        if (n < 0) throwError(reason("Cannot read", path));
        if (n == 0) break;
        out.append(buf, static_cast<size_t>(n));
        // The file may grow while we read it.
        if (out.size() > maxBytes)
            throwError("Cannot read " + path + ": more than " + std::to_string(maxBytes) + " bytes");
    }
    return out;
}

void AtomicFile::removeStaleTemporaries(const std::string& path) {
    size_t start = path.size();
    while (start > FS::rootLength(path) && !FS::isSeparator(path[start - 1])) --start;
    const std::string inFolder = path.substr(0, start), base = path.substr(start);
    // An older version's fixed name, and ours.
    const std::string legacy = base + ".tmp", ours = base + TEMPORARY;
    std::vector<std::string> names;
    if (base.empty() || !FS::listFolder(inFolder.empty() ? "." : folderOf(path), names)) return;
    for (const std::string& name : names) {
        const bool isLegacy = name == legacy;
        if (!isLegacy && name.compare(0, ours.size(), ours) != 0) continue;
        const std::string file = inFolder + name;
        // Not a file we wrote: moved aside like a damaged file, never deleted.
        if (FS::kindOf(file, false) != FS::Kind::FILE) {
            setAside(file);
            continue;
        }
        if (!isLegacy) {
            const long writer = std::strtol(name.c_str() + ours.size(), nullptr, 10);
            const double age = FS::secondsSinceWritten(file);
            // A write takes moments: a file older than an hour is left over, whoever made it
            // (a process id may be reused, or be another machine's on a shared folder).
            const bool dead = writer != FS::processId() && !FS::processRuns(writer);
            if (!dead && (age < 0 || age < STALE_AFTER_SECONDS)) continue;
        }
        FS::remove(file);
    }
}

std::string AtomicFile::setAside(const std::string& path) {
    std::tm tm = FS::utcTime(std::time(nullptr));
    char stamp[32];
    // No ':' in the time: Windows refuses it in file names.
    std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &tm);
    std::string base = path + ".corrupt-" + stamp;
    for (int n = 0; n < 1000; ++n) {
        std::string target = n == 0 ? base : base + "-" + std::to_string(n);
        if (FS::kindOf(target, false) != FS::Kind::MISSING) continue;
        if (FS::move(path, target)) return target;
        return "";
    }
    return "";
}

} // namespace fw
