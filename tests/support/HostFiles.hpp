#pragma once
// What the storage tests do differently per host: the POSIX calls they use to set up a case, and
// their Windows counterparts (or none, where a host has no such thing).
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace testsupport {

bool onWindows();

// The host's own words for a file that is not there, as the loaders give them (the file calls'
// describe of the error opening `missing` gives).
std::string notFoundReason(const std::string& missing);

// The permission bits of a file; nullopt where the host has none (Windows).
std::optional<unsigned> modeBits(const std::string& path);

// A FIFO, or a symbolic link to target. False when the host (or this account) cannot make one.
bool makeFifo(const std::string& path);
bool makeSymlink(const std::string& target, const std::string& link);

// Writes that would make a file larger than the limit fail, as on a full disk, until this object
// dies. active() is false where the host has no such limit (Windows).
class FileSizeLimit {
public:
    explicit FileSizeLimit(uint64_t bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    bool active() const { return _active; }

private:
    bool _active = false;
    bool _changed = false;
    uint64_t _old[2] = {0, 0};
    void (*_oldSignal)(int) = nullptr;
};

// Takes away the right to add or remove files in a folder (mode 0500, or an ACL that denies it)
// until this object dies. enforced() is false when this process could still write there (root
// on Linux, Wine, which keeps ACLs without checking them).
class UnwritableFolder {
public:
    explicit UnwritableFolder(const std::string& folder);
    ~UnwritableFolder();
    UnwritableFolder(const UnwritableFolder&) = delete;
    UnwritableFolder& operator=(const UnwritableFolder&) = delete;
    bool enforced() const { return _enforced; }

private:
    std::string _folder;
    bool _enforced = false;
};

// Ends this process at once, as a kill from outside does (SIGKILL, or TerminateProcess).
[[noreturn]] void killSelf();

// Runs body in a child process and expects the child to end by killSelf. The child works in the
// given folder and gets it back: on Windows a child is a new run of the whole test (GoogleTest's
// death tests), with a fixture and a temporary folder of its own, so body must use the folder it
// is handed.
void expectKilled(const std::string& folder, const std::function<void(const std::string& folder)>& body);

// Whether this process is such a new run (Windows): it only has to reach its expectKilled call,
// so a test may skip its other work on the way.
bool inKilledChild();

} // namespace testsupport
