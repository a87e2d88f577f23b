#pragma once
// Frame times for benchmarks: with CINDERGRID_FRAME_LOG=path (or the older NUMBROOK_FRAME_LOG) in
// the environment the main loop writes one line per frame to that file (scripts/bench-journey.sh
// reads it). Unset, every call is one test of a null pointer.
//
// The file starts with "# epoch_ms E monotonic_ms M": the wall-clock time (ms since 1970) and
// CLOCK_MONOTONIC of the log's clock zero, so that other tools (a profiler) can place the frames
// in time. Each frame is then
//   F start input timers update draw present between cpu_work cpu_present
// start is the frame's start on the log's clock (ms); input, timers, update (the enter-frame
// broadcast), draw (handing the stage to the renderer) and present are the wall-clock ms of each
// part; between is the ms spent in timer handlers while waiting for the next frame; cpu_work and
// cpu_present are the main thread's CPU ms for input to draw and for the present. A note line
// "N time text" marks something the program did at that time (the engine notes "scene" when a
// new scene begins).
namespace fw {

class FrameLog {
public:
    enum Mark { Input, Timers, Update, Draw, Present, Count };

    // Opens the file named by CINDERGRID_FRAME_LOG on the first call; later calls do nothing.
    static void open();
    // The frame starts now.
    static void begin() {
        if (_state != nullptr) beginFrame();
    }
    // The part named ends now (each part starts where the one before ended).
    static void mark(Mark m) {
        if (_state != nullptr) markPart(m);
    }
    // Time spent in timer handlers between frames, added to the frame just ended.
    static void betweenStart() {
        if (_state != nullptr) betweenPart(true);
    }
    static void betweenEnd() {
        if (_state != nullptr) betweenPart(false);
    }
    static void note(const char* text) {
        if (_state != nullptr) writeNote(text);
    }
    // Writes the last frame and closes the file.
    static void close();

private:
    struct State;
    static State* _state;
    static void beginFrame();
    static void markPart(Mark m);
    static void betweenPart(bool start);
    static void writeNote(const char* text);
};

} // namespace fw
