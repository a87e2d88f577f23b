// GetProcessMemoryInfo from kernel32 (K32...), without linking psapi.
#define PSAPI_VERSION 2
#include "platform/windows/WindowsApi.hpp"
#include <psapi.h>

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/Backend.hpp"
#include "platform/Host.hpp"
#include "platform/Lib.hpp"
#include "platform/storage/DataFolder.hpp"
#include "platform/storage/StoreWriter.hpp"
#include "platform/windows/WideText.hpp"

namespace fw {

namespace {

// A program started from Explorer, the Start menu or a shortcut has no standard handles; one
// started by a terminal, a script or a test with its output redirected has them.
bool outputHasAPlace() {
    const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
    return error != nullptr && error != INVALID_HANDLE_VALUE && GetFileType(error) != FILE_TYPE_UNKNOWN;
}

struct HostState {
    // Read before the log takes the handles over: output that someone reads stays there, and an
    // error needs no message box waiting for a click.
    bool outputSeen = outputHasAPlace();
    std::wstring logFile;  // empty until the log is open
    std::wstring title;    // the message box's: the window's title once it is open
    WNDPROC sdlProcedure = nullptr;
};

HostState& state() {
    static HostState* s = new HostState;
    return *s;
}

std::wstring programName() {
    std::wstring name = win::toWide(host::executablePath());
    const size_t slash = name.find_last_of(L"\\/");
    if (slash != std::wstring::npos) name.erase(0, slash + 1);
    const size_t dot = name.rfind(L'.');
    if (dot != std::wstring::npos && dot > 0) name.erase(dot);
    return name;
}

// Both streams write to the one file without buffers, so their lines keep their order and a
// crash loses none. The file is opened to append only: the system then adds every write at its
// end, also when another copy of the game writes to it.
bool sendOutputTo(const std::wstring& file) {
    // Shared for deletion too: an uninstaller removing the saves, or the next start setting the log
    // aside, is not refused while a copy of the game still runs.
    const HANDLE handle = CreateFileW(file.c_str(), FILE_APPEND_DATA,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                      OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_APPEND | _O_TEXT);
    if (fd < 0) {
        CloseHandle(handle);
        return false;
    }
    std::fflush(stdout);
    std::fflush(stderr);
    const bool moved = _dup2(fd, 1) == 0 && _dup2(fd, 2) == 0;
    _close(fd);
    if (!moved) return false;
#ifndef _UCRT
    // msvcrt leaves the streams of a program started without handles on no descriptor (-2), where
    // they write nothing even once descriptors 1 and 2 exist; freopen refuses such a stream.
    stdout->_file = 1;
    stderr->_file = 2;
#endif
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    std::setvbuf(stderr, nullptr, _IONBF, 0);
    // Code that writes to the process's standard handles rather than the C streams. The
    // duplicates are inheritable: a process the game starts (Wine's desktop, a helper) would keep
    // the log open after the game ends.
    for (int descriptor : {1, 2}) {
        const HANDLE copy = reinterpret_cast<HANDLE>(_get_osfhandle(descriptor));
        SetHandleInformation(copy, HANDLE_FLAG_INHERIT, 0);
    }
    SetStdHandle(STD_OUTPUT_HANDLE, reinterpret_cast<HANDLE>(_get_osfhandle(1)));
    SetStdHandle(STD_ERROR_HANDLE, reinterpret_cast<HANDLE>(_get_osfhandle(2)));
    return true;
}

// The system ends the process once WM_ENDSESSION returns: the game is closed here, as the
// window's close button does, so that it saves first, and the saves handed to the store's thread
// are written before it returns.
LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    HostState& s = state();
    if (message == WM_ENDSESSION && wParam != FALSE) {
        std::printf("The session is ending: the game closes\n");
        InputRecord r;
        r.kind = InputKind::Quit;
        Lib::dispatchInput(r);
        StoreWriter::drain();
        std::fflush(stdout);
        std::fflush(stderr);
    }
    return CallWindowProcW(s.sdlProcedure, window, message, wParam, lParam);
}

} // namespace

namespace host {

void prepareProcess() { state(); }

void printStack() {
    // Addresses within their modules, unnamed: the map file or a debugger names them.
    void* frames[64];
    const USHORT n = RtlCaptureStackBackTrace(1, 64, frames, nullptr);
    for (USHORT i = 0; i < n; ++i) {
        // A null frame ends the walk: under Wine the frames after it are addresses that mean nothing.
        if (!frames[i]) break;
        HMODULE module = nullptr;
        wchar_t path[MAX_PATH] = L"?";
        if (GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                               static_cast<LPCWSTR>(frames[i]), &module) &&
            GetModuleFileNameW(module, path, MAX_PATH) == 0) {
            path[0] = L'?';
            path[1] = L'\0';
        }
        std::wstring name = path;
        const size_t slash = name.find_last_of(L"\\/");
        if (slash != std::wstring::npos) name.erase(0, slash + 1);
        // As glibc writes a frame: the module, the offset in it and the address.
        const auto address = reinterpret_cast<uintptr_t>(frames[i]);
        const auto offset = address - reinterpret_cast<uintptr_t>(module);
        std::fprintf(stderr, "%s(+0x%llx) [0x%llx]\n", win::fromWide(name).c_str(),
                     static_cast<unsigned long long>(offset), static_cast<unsigned long long>(address));
    }
    std::fflush(stderr);
}

void exitNow(int status, const std::string& why) {
    StoreWriter::drain();
    std::fflush(stdout);
    std::fflush(stderr);
    if (status != 0 && !why.empty()) showFatalError(why);
    std::_Exit(status);
}

void showFatalError(const std::string& text) {
    HostState& s = state();
    if (s.outputSeen) return;
    std::wstring message = win::toWide(text);
    if (!s.logFile.empty()) message += L"\n\nThe log is in " + s.logFile;
    const std::wstring title = s.title.empty() ? programName() : s.title;
    MessageBoxW(nullptr, message.c_str(), title.c_str(), MB_OK | MB_ICONERROR | MB_TASKMODAL | MB_SETFOREGROUND);
}

void openLog(const std::string& name) {
    HostState& s = state();
    const std::string& folder = DataFolder::path();
    if (s.outputSeen || !s.logFile.empty() || folder.empty() || name.empty()) return;
    const std::wstring file = win::toWide(folder + name);
    const std::wstring old = file + L".old";
    // One run's log and the one before it. A log still open in another copy of the game is moved
    // aside too (it is shared for deletion): that copy goes on writing into the .old file, whose
    // earlier run it replaces, and this run starts a fresh log.
    MoveFileExW(file.c_str(), old.c_str(), MOVEFILE_REPLACE_EXISTING);
    if (sendOutputTo(file)) s.logFile = file;
}

int64_t memoryBytes() {
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) return 0;
    return static_cast<int64_t>(counters.WorkingSetSize);
}

double threadCpuMs() {
    FILETIME created, exited, kernel, user;
    if (!GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel, &user)) return 0;
    auto ticks = [](const FILETIME& t) { return (uint64_t(t.dwHighDateTime) << 32) | t.dwLowDateTime; };
    return double(ticks(kernel) + ticks(user)) / 1e4;  // 100 ns ticks
}

std::string executablePath() {
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), DWORD(buffer.size()));
        if (n == 0) return "";
        if (n < buffer.size()) return win::fromWide(std::wstring(buffer.data(), n));
        if (buffer.size() >= 32768) return "";
        buffer.resize(buffer.size() * 2);
    }
}

void storeChanged() {}

bool callAfterFrame(void (*)(void*), void*) { return false; }

void atFork(void (*)(), void (*)(), void (*)()) {}

void windowOpened(SDL_Window* window) {
    HostState& s = state();
    if (const char* title = SDL_GetWindowTitle(window); title != nullptr && *title != '\0')
        s.title = win::toWide(title);
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_WINDOWS) return;
    // SDL's message hook sees posted messages only; the session's end is sent to the window.
    const LONG_PTR previous =
        SetWindowLongPtrW(info.info.win.window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&windowProcedure));
    if (previous == 0) return;
    s.sdlProcedure = reinterpret_cast<WNDPROC>(previous);
}

} // namespace host
} // namespace fw
