#include "Child.hpp"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <utility>

#include <gtest/gtest.h>

#ifdef _WIN32
#include "platform/windows/WideText.hpp"
#include "platform/windows/WindowsApi.hpp"
#else
#include <cerrno>

#include <signal.h>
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

// This run's part, when it is a child that plays the part of that name.
bool plays(const char* name, std::string& arg) {
    const wchar_t* part = ::_wgetenv(PART);
    if (!part || fw::win::fromWide(part) != name) return false;
    const wchar_t* text = ::_wgetenv(ARG);
    arg = text ? fw::win::fromWide(text) : std::string();
    return true;
}

[[noreturn]] void endWith(int status) {
    std::fflush(nullptr);
    ::ExitProcess(static_cast<UINT>(status));
}

// Plays the part as the test framework starts running, before it writes anything.
class PlayAtStart : public ::testing::EmptyTestEventListener {
public:
    PlayAtStart(ChildBody body, std::string arg) : _body(body), _arg(std::move(arg)) {}
    void OnTestProgramStart(const ::testing::UnitTest&) override { endWith(_body(_arg)); }

private:
    ChildBody _body;
    std::string _arg;
};
#endif

} // namespace

bool childPart(const char* name, ChildBody body) {
    parts()[name] = body;
#ifdef _WIN32
    // This run is the child that plays it: it plays it now and ends, before any test runs.
    std::string arg;
    if (plays(name, arg)) endWith(body(arg));
#endif
    return true;
}

bool childPartAfterStart(const char* name, ChildBody body) {
    parts()[name] = body;
#ifdef _WIN32
    std::string arg;
    if (plays(name, arg)) ::testing::UnitTest::GetInstance()->listeners().Append(new PlayAtStart(body, arg));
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
    // Handles made inheritable (a Channel's child ends) go with it.
    _started = ::CreateProcessW(self, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi);
    ::SetEnvironmentVariableW(PART, nullptr);
    ::SetEnvironmentVariableW(ARG, nullptr);
    if (!_started) return;
    ::CloseHandle(pi.hThread);
    _process = pi.hProcess;
}

void Child::kill() {
    if (_started && !_waited) ::TerminateProcess(static_cast<HANDLE>(_process), 1);
    wait();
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

void Child::kill() {
    if (_started && !_waited) ::kill(_pid, SIGKILL);
    wait();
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

Channel::Channel(Channel&& other) noexcept
    : _read(std::exchange(other._read, NONE)), _write(std::exchange(other._write, NONE)),
      _childRead(std::exchange(other._childRead, NONE)), _childWrite(std::exchange(other._childWrite, NONE)) {}

Channel::~Channel() {
    closeEnd(_read);
    closeEnd(_write);
    childStarted();
}

void Channel::childStarted() {
    closeEnd(_childRead);
    closeEnd(_childWrite);
}

std::string Channel::childEnds() const {
    return std::to_string(_childRead) + " " + std::to_string(_childWrite) + " " + std::to_string(_write) + " " +
           std::to_string(_read);
}

#ifdef _WIN32

Channel::Channel() {
    // The child's ends are inherited by the children started while they are open; ours never.
    SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE toChild[2], fromChild[2];
    if (!::CreatePipe(&toChild[0], &toChild[1], &inherited, 0)) return;
    if (!::CreatePipe(&fromChild[0], &fromChild[1], &inherited, 0)) {
        ::CloseHandle(toChild[0]);
        ::CloseHandle(toChild[1]);
        return;
    }
    ::SetHandleInformation(toChild[1], HANDLE_FLAG_INHERIT, 0);
    ::SetHandleInformation(fromChild[0], HANDLE_FLAG_INHERIT, 0);
    _childRead = reinterpret_cast<long long>(toChild[0]);
    _childWrite = reinterpret_cast<long long>(fromChild[1]);
    _write = reinterpret_cast<long long>(toChild[1]);
    _read = reinterpret_cast<long long>(fromChild[0]);
}

Channel Channel::inChild(const std::string& ends) {
    // The test's ends were never inherited: only the child's own are open here.
    long long read = NONE, write = NONE;
    std::istringstream(ends) >> read >> write;
    return Channel(read, write);
}

void Channel::closeEnd(long long& end) {
    if (end != NONE) ::CloseHandle(reinterpret_cast<HANDLE>(end));
    end = NONE;
}

bool Channel::send(char c) {
    DWORD done = 0;
    return _write != NONE && ::WriteFile(reinterpret_cast<HANDLE>(_write), &c, 1, &done, nullptr) && done == 1;
}

bool Channel::receive(char& c) {
    DWORD done = 0;
    return _read != NONE && ::ReadFile(reinterpret_cast<HANDLE>(_read), &c, 1, &done, nullptr) && done == 1;
}

#else

Channel::Channel() {
    int toChild[2], fromChild[2];
    if (::pipe(toChild) != 0) return;
    if (::pipe(fromChild) != 0) {
        ::close(toChild[0]);
        ::close(toChild[1]);
        return;
    }
    _childRead = toChild[0];
    _childWrite = fromChild[1];
    _write = toChild[1];
    _read = fromChild[0];
}

Channel Channel::inChild(const std::string& ends) {
    // A child of fork holds the test's ends too: they go, so that the test's end shows.
    long long read = NONE, write = NONE, testWrite = NONE, testRead = NONE;
    std::istringstream(ends) >> read >> write >> testWrite >> testRead;
    closeEnd(testWrite);
    closeEnd(testRead);
    return Channel(read, write);
}

void Channel::closeEnd(long long& end) {
    if (end != NONE) ::close(static_cast<int>(end));
    end = NONE;
}

bool Channel::send(char c) { return _write != NONE && ::write(static_cast<int>(_write), &c, 1) == 1; }

bool Channel::receive(char& c) {
    for (;;) {
        const ssize_t n = _read != NONE ? ::read(static_cast<int>(_read), &c, 1) : -1;
        if (n >= 0 || errno != EINTR) return n == 1;
    }
}

#endif

#ifdef _WIN32

namespace {

// The holder's part. arg: "<held event> <release event> <r if others may read> <path>"; it keeps
// the file until the release event, at most a minute.
int holdFile(const std::string& arg) {
    const size_t a = arg.find(' '), b = arg.find(' ', a + 1);
    HANDLE held = ::OpenEventW(EVENT_MODIFY_STATE, FALSE, fw::win::toWide(arg.substr(0, a)).c_str());
    HANDLE release = ::OpenEventW(SYNCHRONIZE, FALSE, fw::win::toWide(arg.substr(a + 1, b - a - 1)).c_str());
    if (!held || !release) return 2;
    const DWORD share = arg[b + 1] == 'r' ? FILE_SHARE_READ | FILE_SHARE_WRITE : FILE_SHARE_WRITE;
    HANDLE f = ::CreateFileW(fw::win::toWide(arg.substr(b + 3)).c_str(), GENERIC_READ, share,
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

FileHolder::FileHolder(const std::string& path, bool letsRead) {
    (void)holderRegistered;
    const std::string heldName = eventName("held"), releaseName = eventName("release");
    _heldEvent = ::CreateEventW(nullptr, TRUE, FALSE, fw::win::toWide(heldName).c_str());
    _releaseEvent = ::CreateEventW(nullptr, TRUE, FALSE, fw::win::toWide(releaseName).c_str());
    _child = new Child("hold", heldName + " " + releaseName + (letsRead ? " r " : " - ") + path);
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

FileHolder::FileHolder(const std::string&, bool) {}
FileHolder::~FileHolder() = default;
int FileHolder::letGo() { return _status; }
bool heldByAnother(int) { return false; }

#endif

} // namespace testsupport
