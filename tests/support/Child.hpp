#pragma once
// A second process of the running test program that plays a part beside the test: another copy
// of the game on the same store, or another program holding a file open. On POSIX hosts it is a
// child of fork; on Windows a new run of the program, told its part through the environment,
// which plays it before main (or as the tests start) and ends.
#include <string>

namespace testsupport {

// A part a child can play: body gets the text handed to Child and returns the child's exit
// status. Register it at namespace scope: `const bool registered = childPart("name", body);`.
using ChildBody = int (*)(const std::string& arg);
bool childPart(const char* name, ChildBody body);
// The same for a part that needs the program wholly started (the test framework, the statics of
// every file): on Windows the child plays it when the test framework starts running, before its
// first line of output; a child of fork is started already.
bool childPartAfterStart(const char* name, ChildBody body);

// A two-way stream of bytes between a test and its child, made before the Child: the child is
// handed childEnds() in its argument and takes its side with Channel::inChild.
class Channel {
public:
    Channel();
    ~Channel();
    Channel(const Channel&) = delete;
    Channel& operator=(const Channel&) = delete;
    static Channel inChild(const std::string& ends);
    Channel(Channel&& other) noexcept;

    bool ok() const { return _read != NONE && _write != NONE; }
    std::string childEnds() const;
    // The child has its ends: this process lets go of its copies, so that the child's end
    // shows as the channel's end.
    void childStarted();

    bool send(char c);
    // False once the other side has closed its end or ended.
    bool receive(char& c);

private:
    static constexpr long long NONE = -1;
    Channel(long long read, long long write) : _read(read), _write(write) {}
    static void closeEnd(long long& end);
    long long _read = NONE, _write = NONE;
    long long _childRead = NONE, _childWrite = NONE;
};

class Child {
public:
    // Starts a child playing the registered part with the argument.
    Child(const char* part, const std::string& arg);
    // Waits for the child if nobody did.
    ~Child();
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    bool started() const { return _started; }
    // Waits for the child to end: its exit status, -1 when it never started or did not exit.
    int wait();
    // Ends the child at once, as a kill from outside does, and waits for it.
    void kill();

private:
    bool _started = false;
    bool _waited = false;
    int _status = -1;
#ifdef _WIN32
    void* _process = nullptr;
#else
    int _pid = -1;
#endif
};

// Another program with a file open for reading that lets others read and write it but not
// delete or rename over it, as virus scanners and indexers open files (with letsRead false, not
// even read it): from the constructor's return until letGo(). Windows only: held() is false
// elsewhere.
class FileHolder {
public:
    explicit FileHolder(const std::string& path, bool letsRead = true);
    ~FileHolder();
    FileHolder(const FileHolder&) = delete;
    FileHolder& operator=(const FileHolder&) = delete;

    bool held() const { return _held; }
    // Tells the holder to close the file and waits until its process has ended: 0 when it went
    // as asked.
    int letGo();

private:
    bool _held = false;
    int _status = -1;
#ifdef _WIN32
    void* _heldEvent = nullptr;
    void* _releaseEvent = nullptr;
    Child* _child = nullptr;
#endif
};

// Whether a file call's error says that another program has the file open (Windows: access
// denied, sharing or lock violation).
bool heldByAnother(int error);

} // namespace testsupport
