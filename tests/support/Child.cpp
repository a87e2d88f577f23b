#include "Child.hpp"

#include <cstdlib>
#include <map>

#ifdef _WIN32
#include "platform/windows/WideText.hpp"
#include "platform/windows/WindowsApi.hpp"
#else
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace testsupport {

namespace {

std::map<std::string, ChildBody>& parts() {
    static std::map<std::string, ChildBody> registered;
    return registered;
}

#ifdef _WIN32
constexpr const wchar_t* PART = L"NUMBROOK_TEST_CHILD_PART";
constexpr const wchar_t* ARG = L"NUMBROOK_TEST_CHILD_ARG";
#endif

} // namespace

bool childPart(const char* name, ChildBody body) {
    parts()[name] = body;
#ifdef _WIN32
    // This run is the child that plays it: it plays it now and ends, before any test runs.
    const wchar_t* part = ::_wgetenv(PART);
    if (part && fw::win::fromWide(part) == name) {
        const wchar_t* arg = ::_wgetenv(ARG);
        ::ExitProcess(static_cast<UINT>(body(arg ? fw::win::fromWide(arg) : std::string())));
    }
#endif
    return true;
}

#ifdef _WIN32

Child::Child(const char* part, const std::string& arg) {
    wchar_t self[32768];
    const DWORD n = ::GetModuleFileNameW(nullptr, self, sizeof self / sizeof self[0]);
    if (n == 0 || n >= sizeof self / sizeof self[0]) return;
    std::wstring commandLine = L"\"" + std::wstring(self, n) + L"\"";
    // The child inherits this environment, with its part added for the time of the start.
    ::SetEnvironmentVariableW(PART, fw::win::toWide(part).c_str());
    ::SetEnvironmentVariableW(ARG, fw::win::toWide(arg).c_str());
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    _started = ::CreateProcessW(self, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi);
    ::SetEnvironmentVariableW(PART, nullptr);
    ::SetEnvironmentVariableW(ARG, nullptr);
    if (!_started) return;
    ::CloseHandle(pi.hThread);
    _process = pi.hProcess;
}

int Child::wait() {
    if (!_started || _waited) return _status;
    _waited = true;
    HANDLE process = static_cast<HANDLE>(_process);
    DWORD code = 0;
    if (::WaitForSingleObject(process, INFINITE) == WAIT_OBJECT_0 && ::GetExitCodeProcess(process, &code))
        _status = static_cast<int>(code);
    ::CloseHandle(process);
    return _status;
}

#else

Child::Child(const char* part, const std::string& arg) {
    const auto found = parts().find(part);
    if (found == parts().end()) return;
    _pid = ::fork();
    if (_pid == 0) ::_exit(found->second(arg));
    _started = _pid > 0;
}

int Child::wait() {
    if (!_started || _waited) return _status;
    _waited = true;
    int status = 0;
    if (::waitpid(_pid, &status, 0) == _pid && WIFEXITED(status)) _status = WEXITSTATUS(status);
    return _status;
}

#endif

Child::~Child() { wait(); }

#ifdef _WIN32

namespace {

// The holder's part. arg: "<held event> <release event> <path>"; it keeps the file until the
// release event, at most a minute.
int holdFile(const std::string& arg) {
    const size_t a = arg.find(' '), b = arg.find(' ', a + 1);
    HANDLE held = ::OpenEventW(EVENT_MODIFY_STATE, FALSE, fw::win::toWide(arg.substr(0, a)).c_str());
    HANDLE release = ::OpenEventW(SYNCHRONIZE, FALSE, fw::win::toWide(arg.substr(a + 1, b - a - 1)).c_str());
    if (!held || !release) return 2;
    HANDLE f = ::CreateFileW(fw::win::toWide(arg.substr(b + 1)).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                             nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE) return 3;
    ::SetEvent(held);
    const bool released = ::WaitForSingleObject(release, 60000) == WAIT_OBJECT_0;
    ::CloseHandle(f);
    return released ? 0 : 4;
}
const bool holderRegistered = childPart("hold", holdFile);

std::string eventName(const char* what) {
    static int n = 0;
    return "Local\\numbrook-test-" + std::string(what) + "-" + std::to_string(::GetCurrentProcessId()) + "-" +
           std::to_string(++n);
}

} // namespace

FileHolder::FileHolder(const std::string& path) {
    (void)holderRegistered;
    const std::string heldName = eventName("held"), releaseName = eventName("release");
    _heldEvent = ::CreateEventW(nullptr, TRUE, FALSE, fw::win::toWide(heldName).c_str());
    _releaseEvent = ::CreateEventW(nullptr, TRUE, FALSE, fw::win::toWide(releaseName).c_str());
    _child = new Child("hold", heldName + " " + releaseName + " " + path);
    _held = _child->started() && ::WaitForSingleObject(static_cast<HANDLE>(_heldEvent), 60000) == WAIT_OBJECT_0;
}

int FileHolder::letGo() {
    if (_child) {
        ::SetEvent(static_cast<HANDLE>(_releaseEvent));
        _status = _child->wait();
        delete _child;
        _child = nullptr;
    }
    return _status;
}

FileHolder::~FileHolder() {
    letGo();
    ::CloseHandle(static_cast<HANDLE>(_heldEvent));
    ::CloseHandle(static_cast<HANDLE>(_releaseEvent));
}

bool heldByAnother(int error) {
    return error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION;
}

#else

FileHolder::FileHolder(const std::string&) {}
FileHolder::~FileHolder() = default;
int FileHolder::letGo() { return _status; }
bool heldByAnother(int) { return false; }

#endif

} // namespace testsupport
