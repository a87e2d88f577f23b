#include "platform/storage/FileSystem.hpp"

#include "platform/windows/WindowsApi.hpp"

#include <objbase.h>
#include <shlobj.h>

#include <cstdlib>
#include <cwchar>
#include <optional>
#include <utility>

#include "platform/storage/DataFolder.hpp"
#include "platform/windows/WideText.hpp"

namespace fw {

namespace {

// The calls' own last error: GetLastError may change on success, errno may not.
thread_local FileSystem::Error lastError = 0;

// Records the reason of a failed call; returns what the caller returns for a failure.
template <typename T>
T failed(T value) {
    lastError = static_cast<FileSystem::Error>(::GetLastError());
    return value;
}


std::string narrow(const wchar_t* w, size_t size) { return win::fromWide(std::wstring(w, size)); }
std::string narrow(const wchar_t* w) { return w ? narrow(w, std::wcslen(w)) : ""; }

// The UTF-8 path as the wide calls take it: either separator, and an absolute path with the
// long-path prefix (\\?\C:\...), so that a deep folder is not refused at MAX_PATH (260)
// characters. Empty, with the reason recorded, for a path that is not UTF-8.
std::wstring wide(const std::string& path) {
    if (path.empty()) {
        lastError = ERROR_PATH_NOT_FOUND;
        return std::wstring();
    }
    std::optional<std::wstring> exact = win::toWideExact(path);
    if (!exact) return failed(std::wstring());
    std::wstring w = std::move(*exact);
    for (auto& c : w)
        if (c == L'/') c = L'\\';
    if (w.rfind(L"\\\\?\\", 0) == 0 || w.rfind(L"\\\\.\\", 0) == 0) return w;
    DWORD size = ::GetFullPathNameW(w.c_str(), 0, nullptr, nullptr);
    if (size == 0) return w;
    std::wstring full(size, L'\0');
    size = ::GetFullPathNameW(w.c_str(), size, full.data(), nullptr);
    if (size == 0 || size >= full.size()) return w;
    full.resize(size);
    if (full.size() >= 3 && full[1] == L':' && full[2] == L'\\') return L"\\\\?\\" + full;
    if (full.size() > 2 && full[0] == L'\\' && full[1] == L'\\' && full[2] != L'.' && full[2] != L'?')
        return L"\\\\?\\UNC\\" + full.substr(2);
    return w;
}

HANDLE handleOf(FileSystem::File f) { return reinterpret_cast<HANDLE>(f); }

HANDLE openExisting(const std::wstring& path, DWORD access) {
    return ::CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

// Whether the folder opens with the access asked for: the file system checks it against the ACL.
bool folderAllows(const std::string& folder, DWORD access) {
    std::wstring w = wide(folder);
    if (w.empty()) return false;
    HANDLE h = openExisting(w, access);
    if (h == INVALID_HANDLE_VALUE) return failed(false);
    ::CloseHandle(h);
    return true;
}

// The errors of a file that another program has open: access denied (a pending delete, or a
// handle without FILE_SHARE_DELETE), sharing and lock violations.
bool heldByAnother(DWORD why) {
    return why == ERROR_ACCESS_DENIED || why == ERROR_SHARING_VIOLATION || why == ERROR_LOCK_VIOLATION;
}

// Waits of 10, 20, 40 ... 500 ms: 1.6 s in all before replace or an open gives up.
constexpr int HELD_RETRIES = 8;

// Never destroyed, as AtomicFile's hook: the writer's thread may reach it during exit().
FileSystem::ReplaceRetryHook& replaceRetryHook() {
    static auto* hook = new FileSystem::ReplaceRetryHook;
    return *hook;
}
FileSystem::ReplaceRetryHook& openRetryHook() {
    static auto* hook = new FileSystem::ReplaceRetryHook;
    return *hook;
}

// Takes the read-only attribute off a plain file; false when it had none or keeps it.
bool clearReadOnly(const std::wstring& path) {
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_READONLY) ||
        (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)))
        return false;
    return ::SetFileAttributesW(path.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
}

} // namespace

FileSystem::Error FileSystem::error() { return lastError; }
void FileSystem::setError(Error e) { lastError = e; }
FileSystem::Error FileSystem::ioError() { return ERROR_IO_DEVICE; }
bool FileSystem::isNotFound(Error e) { return e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND; }
bool FileSystem::isHeld(Error e) { return heldByAnother(static_cast<DWORD>(e)); }

std::string FileSystem::describe(Error e) {
    wchar_t* text = nullptr;
    DWORD n = ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                               nullptr, static_cast<DWORD>(e), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string out = n > 0 ? narrow(text, n) : "";
    if (text) ::LocalFree(text);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == ' ' || out.back() == '.'))
        out.pop_back();
    return (out.empty() ? "Windows error" : out) + " (" + std::to_string(e) + ")";
}

char FileSystem::separator() { return '\\'; }
bool FileSystem::isSeparator(char c) { return c == '\\' || c == '/'; }

size_t FileSystem::rootLength(const std::string& path) {
    auto sep = [&](size_t i) { return i < path.size() && isSeparator(path[i]); };
    auto drive = [&](size_t i) {
        return i + 1 < path.size() && path[i + 1] == ':' &&
               ((path[i] >= 'A' && path[i] <= 'Z') || (path[i] >= 'a' && path[i] <= 'z'));
    };
    // After "\\server\share" (the separator that ends it included).
    auto share = [&](size_t i) {
        int parts = 0;
        while (i < path.size()) {
            if (sep(i) && ++parts == 2) return i + 1;
            ++i;
        }
        return path.size();
    };
    if (sep(0) && sep(1) && path.size() > 3 && (path[2] == '?' || path[2] == '.') && sep(3)) {
        if (drive(4)) return sep(6) ? 7 : 6;
        if (path.compare(4, 4, "UNC\\") == 0) return share(8);
        return share(4);
    }
    if (sep(0) && sep(1)) return share(2);
    if (drive(0)) return sep(2) ? 3 : 2;
    return sep(0) ? 1 : 0;
}

FileSystem::NameRules FileSystem::nameRules() { return {true, true}; }

// Readers: the folder's ACL decides either way.
FileSystem::File FileSystem::createForWriting(const std::string& path, Readers) {
    std::wstring w = wide(path);
    if (w.empty()) return NO_FILE;
    HANDLE h = ::CreateFileW(w.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return failed(NO_FILE);
    return reinterpret_cast<File>(h);
}

FileSystem::File FileSystem::openForReading(const std::string& path) {
    std::wstring w = wide(path);
    if (w.empty()) return NO_FILE;
    // A file being renamed over refuses to open for that moment: read as damaged, a good save
    // would be set aside. Waits as replace's.
    DWORD wait = 10;
    for (int attempt = 1;; ++attempt) {
        HANDLE h = openExisting(w, GENERIC_READ);
        if (h != INVALID_HANDLE_VALUE) return reinterpret_cast<File>(h);
        const DWORD why = ::GetLastError();
        if (!heldByAnother(why) || attempt > HELD_RETRIES) {
            lastError = static_cast<Error>(why);
            return NO_FILE;
        }
        if (openRetryHook()) openRetryHook()(attempt, static_cast<Error>(why));
        ::Sleep(wait);
        wait = wait * 2 > 500 ? 500 : wait * 2;
    }
}

long long FileSystem::write(File f, const char* data, size_t size) {
    DWORD done = 0;
    DWORD want = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
    if (!::WriteFile(handleOf(f), data, want, &done, nullptr)) return failed(-1LL);
    return done;
}

long long FileSystem::read(File f, char* data, size_t size) {
    DWORD done = 0;
    DWORD want = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
    if (!::ReadFile(handleOf(f), data, want, &done, nullptr)) return failed(-1LL);
    return done;
}

bool FileSystem::sync(File f) { return ::FlushFileBuffers(handleOf(f)) || failed(false); }

FileSystem::File FileSystem::openForAppending(const std::string& path) {
    std::wstring w = wide(path);
    if (w.empty()) return NO_FILE;
    // Write access, not append-only access: truncate needs it.
    HANDLE h = ::CreateFileW(w.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return failed(NO_FILE);
    LARGE_INTEGER none{};
    if (!::SetFilePointerEx(h, none, nullptr, FILE_END)) {
        const DWORD why = ::GetLastError();
        ::CloseHandle(h);
        lastError = static_cast<Error>(why);
        return NO_FILE;
    }
    return reinterpret_cast<File>(h);
}

// Windows has no flush of the data alone.
bool FileSystem::syncData(File f) { return sync(f); }

bool FileSystem::truncate(File f, uint64_t size) {
    LARGE_INTEGER at;
    at.QuadPart = static_cast<LONGLONG>(size);
    return (::SetFilePointerEx(handleOf(f), at, nullptr, FILE_BEGIN) && ::SetEndOfFile(handleOf(f))) || failed(false);
}
bool FileSystem::close(File f) { return ::CloseHandle(handleOf(f)) || failed(false); }

bool FileSystem::info(File f, Info& out) {
    BY_HANDLE_FILE_INFORMATION fi;
    if (::GetFileType(handleOf(f)) != FILE_TYPE_DISK) {
        out = Info{};
        return true;
    }
    if (!::GetFileInformationByHandle(handleOf(f), &fi)) return failed(false);
    out.regular = !(fi.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE));
    out.size = (static_cast<uint64_t>(fi.nFileSizeHigh) << 32) | fi.nFileSizeLow;
    return true;
}

FileSystem::Kind FileSystem::kindOf(const std::string& path, bool followLinks) {
    std::wstring w = wide(path);
    if (w.empty()) return Kind::MISSING;
    DWORD attributes = ::GetFileAttributesW(w.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return failed(Kind::MISSING);
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        if (!followLinks) return Kind::OTHER;
        HANDLE h = openExisting(w, 0);
        if (h == INVALID_HANDLE_VALUE) return failed(Kind::MISSING);
        BY_HANDLE_FILE_INFORMATION fi;
        bool known = ::GetFileInformationByHandle(h, &fi);
        if (!known) failed(false);
        ::CloseHandle(h);
        if (!known) return Kind::MISSING;
        attributes = fi.dwFileAttributes;
    }
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return Kind::FOLDER;
    if (attributes & FILE_ATTRIBUTE_DEVICE) return Kind::OTHER;
    return Kind::FILE;
}

bool FileSystem::remove(const std::string& path) {
    std::wstring w = wide(path);
    if (w.empty()) return false;
    if (::DeleteFileW(w.c_str())) return true;
    const DWORD why = ::GetLastError();
    // As unlink, whatever the file's own attributes.
    if (why == ERROR_ACCESS_DENIED && clearReadOnly(w)) return ::DeleteFileW(w.c_str()) || failed(false);
    lastError = static_cast<Error>(why);
    return false;
}

bool FileSystem::link(const std::string& existing, const std::string& newPath) {
    std::wstring from = wide(existing), to = wide(newPath);
    return (!from.empty() && !to.empty() && ::CreateHardLinkW(to.c_str(), from.c_str(), nullptr)) || failed(false);
}

bool FileSystem::replace(const std::string& from, const std::string& to) {
    std::wstring f = wide(from), t = wide(to);
    if (f.empty() || t.empty()) return false;
    // A virus scanner, the search indexer or a backup tool may hold the file for a moment without
    // letting others delete it: the move is tried again, waiting longer each time, for 1.6 s in
    // all. Sleep (not the frame) waits: saves run on the store's own thread.
    DWORD wait = 10;
    for (int attempt = 1;; ++attempt) {
        if (::MoveFileExW(f.c_str(), t.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return true;
        const DWORD why = ::GetLastError();
        // A read-only file in our place refuses to be replaced (a rename over it succeeds on
        // POSIX hosts): the attribute goes, with the file.
        if (why == ERROR_ACCESS_DENIED && clearReadOnly(t)) continue;
        if (!heldByAnother(why) || attempt > HELD_RETRIES) {
            lastError = static_cast<Error>(why);
            return false;
        }
        if (replaceRetryHook()) replaceRetryHook()(attempt, static_cast<Error>(why));
        ::Sleep(wait);
        wait = wait * 2 > 500 ? 500 : wait * 2;
    }
}

void FileSystem::setReplaceRetryHook(ReplaceRetryHook hook) { replaceRetryHook() = std::move(hook); }
void FileSystem::setOpenRetryHook(ReplaceRetryHook hook) { openRetryHook() = std::move(hook); }

bool FileSystem::move(const std::string& from, const std::string& to) {
    std::wstring f = wide(from), t = wide(to);
    return (!f.empty() && !t.empty() && ::MoveFileExW(f.c_str(), t.c_str(), MOVEFILE_WRITE_THROUGH)) || failed(false);
}

FileSystem::FolderSync FileSystem::syncFolder(const std::string& folder) {
    // MOVEFILE_WRITE_THROUGH waits only for a move made as a copy (across volumes); a rename's
    // folder entry reaches the disk with the file system's journal. Flushing the folder's handle
    // commits it now where the file system allows that (NTFS does); where it refuses, the rename
    // is still atomic and durable a few seconds later, which counts as done, as on a POSIX host
    // that cannot sync folders.
    std::wstring w = wide(folder);
    if (w.empty()) return FolderSync::CANNOT_OPEN;
    HANDLE h = ::CreateFileW(w.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return FolderSync::DONE;
    ::FlushFileBuffers(h);
    ::CloseHandle(h);
    return FolderSync::DONE;
}

bool FileSystem::listFolder(const std::string& folder, std::vector<std::string>& names) {
    std::wstring w = wide(folder);
    if (w.empty()) return false;
    if (w.back() != L'\\') w += L'\\';
    w += L'*';
    WIN32_FIND_DATAW found;
    HANDLE h = ::FindFirstFileExW(w.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
    if (h == INVALID_HANDLE_VALUE) return ::GetLastError() == ERROR_FILE_NOT_FOUND || failed(false);
    do {
        const std::string name = narrow(found.cFileName);
        if (name != "." && name != "..") names.push_back(name);
    } while (::FindNextFileW(h, &found));
    ::FindClose(h);
    return true;
}

double FileSystem::secondsSinceWritten(const std::string& path) {
    std::wstring w = wide(path);
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (w.empty() || !::GetFileAttributesExW(w.c_str(), GetFileExInfoStandard, &data)) return failed(-1.0);
    FILETIME now;
    ::GetSystemTimeAsFileTime(&now);
    auto ticks = [](const FILETIME& t) {  // 100 ns since 1601
        return static_cast<double>((static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime);
    };
    return (ticks(now) - ticks(data.ftLastWriteTime)) / 1e7;
}

long FileSystem::processId() { return static_cast<long>(::GetCurrentProcessId()); }

bool FileSystem::processRuns(long id) {
    if (id <= 0) return false;
    HANDLE h = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(id));
    if (!h) return ::GetLastError() != ERROR_INVALID_PARAMETER;  // no such process; else not ours to open
    DWORD code = 0;
    const bool runs = !::GetExitCodeProcess(h, &code) || code == STILL_ACTIVE;
    ::CloseHandle(h);
    return runs;
}

bool FileSystem::makeFolder(const std::string& path) {
    std::wstring w = wide(path);
    while (w.size() > 1 && w.back() == L'\\') w.pop_back();
    if (w.empty()) return false;
    if (::CreateDirectoryW(w.c_str(), nullptr)) return true;
    failed(false);
    // A folder above the profile may refuse creation before it says it exists.
    const DWORD attributes = ::GetFileAttributesW(w.c_str());
    return lastError == ERROR_ALREADY_EXISTS ||
           (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY));
}

bool FileSystem::canList(const std::string& folder) { return folderAllows(folder, FILE_LIST_DIRECTORY); }
bool FileSystem::canWriteInto(const std::string& folder) { return folderAllows(folder, FILE_ADD_FILE); }

std::tm FileSystem::utcTime(std::time_t t) {
    std::tm tm{};
    gmtime_s(&tm, &t);
    return tm;
}

std::string FileSystem::userDataBase(std::string& whyNone) {
    // FOLDERID_RoamingAppData, spelt out so that no GUID library is needed.
    static const GUID ROAMING_APP_DATA = {0x3EB685DB, 0x65F9, 0x4CF6, {0xA0, 0x3A, 0xE3, 0xEF, 0x65, 0x72, 0x9F, 0x3D}};
    std::string known;
    wchar_t* folder = nullptr;
    if (SUCCEEDED(::SHGetKnownFolderPath(ROAMING_APP_DATA, 0, nullptr, &folder))) known = narrow(folder);
    ::CoTaskMemFree(folder);
    const wchar_t* env = ::_wgetenv(L"APPDATA");
    const std::string appData = narrow(env);
    std::string base = DataFolder::roamingFolder(known.empty() ? nullptr : known.c_str(), env ? appData.c_str() : nullptr);
    if (base.empty()) whyNone = "Windows gives no roaming application data folder, and APPDATA is not an absolute path";
    return base;
}

std::string FileSystem::homeFromAccount() { return ""; }

} // namespace fw
