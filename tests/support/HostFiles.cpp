/*
 * Host-specific helpers for the storage tests, with a Windows branch and a POSIX branch that
 * define the same functions. FileSizeLimit and UnwritableFolder change process or folder state in
 * their constructors and put it back in their destructors, so each case must end before the
 * temporary folder is removed. expectKilled runs its body in a GoogleTest death-test child. The
 * environment variable hands the parent's folder to that child, because on Windows the child is a
 * fresh run with its own fixture.
 */
#include "HostFiles.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "Env.hpp"
#include "TempDir.hpp"
#include "platform/storage/FileSystem.hpp"

#ifdef _WIN32
#include "platform/windows/WindowsApi.hpp"

#include <aclapi.h>
#else
#include <csignal>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace testsupport {

namespace {

// Where a crash test's child finds its parent's folder.
constexpr const char* KILL_FOLDER = "NUMBROOK_TEST_KILL_FOLDER";

// Whether a new file can be made in the folder now.
bool canAddFileTo(const std::string& folder) {
    // The probe is removed first so that a leftover file is not simply reopened; reopening would
    // need no right to add entries to the folder.
    const std::filesystem::path probe = utf8Path(folder) / ".probe-unwritable";
    std::error_code ec;
    std::filesystem::remove(probe, ec);
    std::ofstream out(probe);
    bool made = out.is_open();
    out.close();
    std::filesystem::remove(probe, ec);
    return made;
}

} // namespace

#ifdef _WIN32

// The exit status TerminateProcess gives a killed test child.
constexpr unsigned KILLED = 137;

bool onWindows() { return true; }

std::optional<unsigned> modeBits(const std::string&) { return std::nullopt; }

bool makeFifo(const std::string&) { return false; }

bool makeSymlink(const std::string& target, const std::string& link) {
    return ::CreateSymbolicLinkW(utf8Path(link).c_str(), utf8Path(target).c_str(),
                                 SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE) &&
           ::GetFileAttributesW(utf8Path(link).c_str()) != INVALID_FILE_ATTRIBUTES;
}

FileSizeLimit::FileSizeLimit(uint64_t) {}
FileSizeLimit::~FileSizeLimit() = default;

UnwritableFolder::UnwritableFolder(const std::string& folder) : _folder(folder) {
    std::wstring name = utf8Path(folder).wstring();
    PACL old = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    // If the current ACL cannot be read, nothing changes and _enforced stays false.
    if (::GetNamedSecurityInfoW(name.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &old,
                                nullptr, &descriptor) != ERROR_SUCCESS)
        return;
    EXPLICIT_ACCESSW deny{};
    deny.grfAccessPermissions = FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY | FILE_DELETE_CHILD;
    deny.grfAccessMode = DENY_ACCESS;
    deny.grfInheritance = NO_INHERITANCE;
    deny.Trustee.TrusteeForm = TRUSTEE_IS_NAME;
    deny.Trustee.TrusteeType = TRUSTEE_IS_WELL_KNOWN_GROUP;
    deny.Trustee.ptstrName = const_cast<wchar_t*>(L"EVERYONE");
    PACL denied = nullptr;
    // SetEntriesInAclW merges the deny entry into the old ACL in canonical order, with deny
    // entries first; the destructor relies on this by looking at entry 0.
    if (::SetEntriesInAclW(1, &deny, old, &denied) == ERROR_SUCCESS) {
        ::SetNamedSecurityInfoW(name.data(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, denied,
                                nullptr);
        ::LocalFree(denied);
    }
    ::LocalFree(descriptor);
    // Decided by a real write probe rather than by the calls' results, so a host that stores ACLs
    // without checking them reports false.
    _enforced = !canAddFileTo(folder);
}

UnwritableFolder::~UnwritableFolder() {
    std::wstring name = utf8Path(_folder).wstring();
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (::GetNamedSecurityInfoW(name.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl,
                                nullptr, &descriptor) != ERROR_SUCCESS)
        return;
    // Takes out the deny entry put first.
    ACCESS_ALLOWED_ACE* ace = nullptr;
    // Only a deny entry in first place is deleted; any other first entry leaves the ACL as it is.
    if (dacl && ::GetAce(dacl, 0, reinterpret_cast<void**>(&ace)) && ace->Header.AceType == ACCESS_DENIED_ACE_TYPE) {
        ::DeleteAce(dacl, 0);
        ::SetNamedSecurityInfoW(name.data(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, dacl,
                                nullptr);
    }
    ::LocalFree(descriptor);
}

void killSelf() {
    ::TerminateProcess(::GetCurrentProcess(), KILLED);
    // Reached only if TerminateProcess returns; it keeps the [[noreturn]] promise.
    std::abort();
}

namespace {
// A Windows child's exit status is the code TerminateProcess gave it.
bool wasKilled(int status) { return static_cast<unsigned>(status) == KILLED; }
} // namespace

#else

bool onWindows() { return false; }

std::optional<unsigned> modeBits(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    // Keeps only the permission bits: st_mode 0100644 gives 0644.
    return static_cast<unsigned>(st.st_mode & 0777);
}

bool makeFifo(const std::string& path) { return ::mkfifo(path.c_str(), 0600) == 0; }

bool makeSymlink(const std::string& target, const std::string& link) {
    return ::symlink(target.c_str(), link.c_str()) == 0;
}

FileSizeLimit::FileSizeLimit(uint64_t bytes) {
    struct rlimit old;
    if (::getrlimit(RLIMIT_FSIZE, &old) != 0) return;
    _old[0] = old.rlim_cur;
    _old[1] = old.rlim_max;
    // With SIGXFSZ ignored, a write past the limit fails with EFBIG instead of ending the process.
    // _changed is set before setrlimit, so the signal is restored even when the limit was not
    // applied.
    _oldSignal = std::signal(SIGXFSZ, SIG_IGN);
    _changed = true;
    struct rlimit small = old;
    // Only the soft limit is lowered. The hard limit stays as it was, so the destructor can raise
    // the soft limit back.
    small.rlim_cur = bytes;
    _active = ::setrlimit(RLIMIT_FSIZE, &small) == 0;
}

FileSizeLimit::~FileSizeLimit() {
    if (!_changed) return;
    struct rlimit old;
    old.rlim_cur = _old[0];
    old.rlim_max = _old[1];
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, _oldSignal);
}

UnwritableFolder::UnwritableFolder(const std::string& folder) : _folder(folder) {
    // Mode 0500 keeps owner read and search but drops write. The result is false if chmod fails or
    // the probe still succeeds, as it does for root.
    _enforced = ::chmod(folder.c_str(), 0500) == 0 && !canAddFileTo(folder);
}

// Always sets 0700, whatever the mode was before, so the folder's contents can be removed
// afterwards.
UnwritableFolder::~UnwritableFolder() { ::chmod(_folder.c_str(), 0700); }

void killSelf() {
    ::kill(::getpid(), SIGKILL);
    std::abort();
}

namespace {
bool wasKilled(int status) { return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL; }
} // namespace

#endif

// GoogleTest sets this flag only in a process it started to run a death test.
bool inKilledChild() { return !GTEST_FLAG_GET(internal_run_death_test).empty(); }

void expectKilled(const std::string& folder, const std::function<void(const std::string& folder)>& body) {
    // A child run on Windows goes through this call again: it keeps what its parent set.
    const bool child = inKilledChild();
    // Only the parent publishes the folder; the child inherits it through the environment.
    if (!child) setEnv(KILL_FOLDER, folder.c_str());
    // The child passes only if wasKilled accepts its status. The empty pattern accepts any stderr.
    EXPECT_EXIT(
        {
            const char* parents = std::getenv(KILL_FOLDER);
            const std::string shared = parents ? parents : folder;
            if (shared != folder) {
                std::error_code ec;
                std::filesystem::remove_all(utf8Path(folder), ec);  // the child run's own, unused
            }
            body(shared);
            std::_Exit(3);  // not reached
        },
        wasKilled, "");
    // Cleared only by the process that set it, after the child has ended.
    if (!child) unsetEnv(KILL_FOLDER);
}

std::string notFoundReason(const std::string& missing) {
    // The open is expected to fail. If it succeeds, the file is closed, and the reason returned is
    // whatever error() reports last.
    const fw::FileSystem::File f = fw::FileSystem::openForReading(missing);
    EXPECT_EQ(f, fw::FileSystem::NO_FILE) << missing << " is there";
    if (f != fw::FileSystem::NO_FILE) fw::FileSystem::close(f);
    return fw::FileSystem::describe(fw::FileSystem::error());
}

} // namespace testsupport
