#pragma once
// A repeating timer driven by the Lib's main loop and clock: "timer" events arrive on the main
// thread, in due order across all timers, between frames. A late loop catches up missed ticks in
// order (bounded: after 1000 ticks in one poll the remaining timers skip to the present).
//
// A timer fires only while it is alive: its owner keeps it (a destroyed timer is forgotten).
#include <cstdint>
#include <memory>

#include "platform/events/EventDispatcher.hpp"

namespace fw {

class Timer : public EventDispatcher {
public:
    // delay in ms, repeatCount 0 = forever. Throws fw::Error for a delay that is not a positive
    // finite number, or a negative repeat count.
    explicit Timer(double delay, int repeatCount = 0);
    ~Timer() override;
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    // Starts counting from now (no effect while running).
    void start();
    // Stops; currentCount is kept.
    void stop();
    // Stops and sets currentCount to 0.
    void reset();

    bool get_running() const { return _running; }
    int get_currentCount() const { return _currentCount; }
    double get_delay() const { return _delay; }
    // Same checks as the constructor. A running timer restarts its period from now.
    void set_delay(double delay);
    int get_repeatCount() const { return _repeatCount; }
    // A running timer that has already reached the new count stops.
    void set_repeatCount(int count);

    // Fires every tick due at or before nowMs. Called by the Lib loop; exceptions from handlers
    // propagate (the remaining ticks stay due).
    static void fireDue(double nowMs);
    // The earliest due time of a running timer, or +infinity.
    static double nextDue();

private:
    void tick();

    double _delay;
    int _repeatCount;
    int _currentCount = 0;
    bool _running = false;
    double _due = 0;
    uint64_t _order = 0;
    std::shared_ptr<bool> _alive;
};

} // namespace fw
