#include "platform/FrameLog.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "platform/Host.hpp"
#include "platform/System.hpp"

namespace fw {

struct FrameLog::State {
    std::FILE* file = nullptr;
    std::chrono::steady_clock::time_point origin;
    bool pending = false;  // a frame has begun and is not written yet
    bool flushFrame = false;  // a note was written during the frame: flush once it is written
    double start = 0, last = 0, between = 0, betweenFrom = 0;
    double part[Count] = {};
    double cpuStart = 0, cpuDraw = 0, cpuPresent = 0;

    double now() const {
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - origin).count();
    }
    void write() {
        if (!pending) return;
        std::fprintf(file, "F %.3f %.3f %.3f %.3f %.3f %.3f %.3f %.3f %.3f\n", start, part[Input], part[Timers],
                     part[Update], part[Draw], part[Present], between, cpuDraw - cpuStart, cpuPresent - cpuDraw);
        pending = false;
        if (flushFrame) std::fflush(file);
        flushFrame = false;
    }
};

FrameLog::State* FrameLog::_state = nullptr;

void FrameLog::open() {
    static bool tried = false;
    if (tried) return;
    tried = true;
    const char* path = System::environment("CINDERGRID_FRAME_LOG", "NUMBROOK_FRAME_LOG");
    if (path == nullptr) return;
    std::FILE* file = std::fopen(path, "w");
    if (file == nullptr) {
        std::fprintf(stderr, "Cannot write the frame log %s\n", path);
        return;
    }
    static char buffer[1 << 16];
    std::setvbuf(file, buffer, _IOFBF, sizeof buffer);
    auto* s = new State;
    s->file = file;
    s->origin = std::chrono::steady_clock::now();
    const double epoch =
        std::chrono::duration<double, std::milli>(std::chrono::system_clock::now().time_since_epoch()).count();
    // The steady clock is CLOCK_MONOTONIC with GCC on Linux, which other tools' logs share.
    const double monotonic =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
    std::fprintf(file, "# epoch_ms %.3f monotonic_ms %.3f\n", epoch, monotonic);
    _state = s;
}

void FrameLog::close() {
    State* s = _state;
    if (s == nullptr) return;
    s->write();
    std::fclose(s->file);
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
    std::fprintf(s.file, "N %.3f %s\n", s.now(), text);
    // Notes are rare, and a reader may be waiting for one, or for the frame it happened in.
    std::fflush(s.file);
    s.flushFrame = true;
}

} // namespace fw
