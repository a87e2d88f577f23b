#include "platform/FrameLog.hpp"

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <string>

#include "platform/Host.hpp"
#include "platform/System.hpp"
#include "platform/storage/FileSystem.hpp"

namespace fw {

struct FrameLog::State {
    FileSystem::File file = FileSystem::NO_FILE;
    // Lines wait here and reach the file a block at a time.
    std::string buffer;
    std::chrono::steady_clock::time_point origin;
    bool pending = false;  // a frame has begun and is not written yet
    bool flushFrame = false;  // a note was written during the frame: flush once it is written
    double start = 0, last = 0, between = 0, betweenFrom = 0;
    double part[Count] = {};
    double cpuStart = 0, cpuDraw = 0, cpuPresent = 0;

    double now() const {
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - origin).count();
    }
    void print(const char* format, ...) {
        char line[512];
        va_list args;
        va_start(args, format);
        const int n = std::vsnprintf(line, sizeof line, format, args);
        va_end(args);
        if (n > 0) buffer.append(line, std::min<size_t>(size_t(n), sizeof line - 1));
        if (buffer.size() >= BLOCK) flush();
    }
    // What the file refuses is dropped: the log never holds up or grows the game.
    void flush() {
        FileSystem::writeAll(file, buffer.data(), buffer.size());
        buffer.clear();
    }
    void write() {
        if (!pending) return;
        print("F %.3f %.3f %.3f %.3f %.3f %.3f %.3f %.3f %.3f\n", start, part[Input], part[Timers], part[Update],
              part[Draw], part[Present], between, cpuDraw - cpuStart, cpuPresent - cpuDraw);
        pending = false;
        if (flushFrame) flush();
        flushFrame = false;
    }
    static constexpr size_t BLOCK = 1 << 16;
};

FrameLog::State* FrameLog::_state = nullptr;

void FrameLog::open() {
    static bool tried = false;
    if (tried) return;
    tried = true;
    const char* path = System::environment("CINDERGRID_FRAME_LOG", "NUMBROOK_FRAME_LOG");
    if (path == nullptr) return;
    const FileSystem::File file = FileSystem::createForWriting(path, FileSystem::Readers::ANYONE);
    if (file == FileSystem::NO_FILE) {
        std::fprintf(stderr, "Cannot write the frame log %s: %s\n", path, FileSystem::describe(FileSystem::error()).c_str());
        return;
    }
    auto* s = new State;
    s->file = file;
    s->buffer.reserve(State::BLOCK + 512);
    s->origin = std::chrono::steady_clock::now();
    const double epoch =
        std::chrono::duration<double, std::milli>(std::chrono::system_clock::now().time_since_epoch()).count();
    // The steady clock is CLOCK_MONOTONIC with GCC on Linux, which other tools' logs share.
    const double monotonic =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
    s->print("# epoch_ms %.3f monotonic_ms %.3f\n", epoch, monotonic);
    _state = s;
}

void FrameLog::close() {
    State* s = _state;
    if (s == nullptr) return;
    s->write();
    s->flush();
    FileSystem::close(s->file);
    _state = nullptr;
    delete s;
}

void FrameLog::beginFrame() {
    State& s = *_state;
    s.write();
    s.start = s.last = s.now();
    for (double& p : s.part) p = 0;
    s.between = 0;
    s.cpuStart = s.cpuDraw = s.cpuPresent = host::threadCpuMs();
    s.pending = true;
}

void FrameLog::markPart(Mark m) {
    State& s = *_state;
    if (!s.pending) return;
    const double t = s.now();
    s.part[m] = t - s.last;
    s.last = t;
    if (m == Draw) s.cpuDraw = s.cpuPresent = host::threadCpuMs();
    if (m == Present) s.cpuPresent = host::threadCpuMs();
}

void FrameLog::betweenPart(bool start) {
    State& s = *_state;
    if (start) s.betweenFrom = s.now();
    else s.between += s.now() - s.betweenFrom;
}

void FrameLog::writeNote(const char* text) {
    State& s = *_state;
    s.print("N %.3f %s\n", s.now(), text);
    // Notes are rare, and a reader may be waiting for one, or for the frame it happened in.
    s.flush();
    s.flushFrame = true;
}

} // namespace fw
