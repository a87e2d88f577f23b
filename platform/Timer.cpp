/*
 * Schedules timers through one static list of running timers, which the Lib loop drives by polling
 * fireDue and nextDue. start and stop add and remove a timer, and the destructor removes it too.
 * fireDue picks the earliest due timer one tick at a time, and tick dispatches the events. A
 * shared alive flag lets tick notice that a handler destroyed its timer.
 */
#include "platform/Timer.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "platform/Error.hpp"
#include "platform/Lib.hpp"
#include "platform/events/TimerEvent.hpp"

namespace fw {

namespace {

// Holds raw pointers, so every exit of a timer from running (stop, destructor) must erase it here,
// or fireDue would touch a dead object.
std::vector<Timer*>& active() {
    static std::vector<Timer*> list;
    return list;
}

// Increases on every start, so among timers due at the same instant the one started first fires
// first.
uint64_t nextOrder = 0;
constexpr int MAX_TICKS_PER_POLL = 1000;

void checkDelay(double delay) {
    if (!(delay > 0) || !std::isfinite(delay))
        throwError("Timer delay must be a positive finite number of milliseconds");
}

} // namespace

Timer::Timer(double delay, int repeatCount)
    : _delay(delay), _repeatCount(repeatCount), _alive(std::make_shared<bool>(true)) {
    checkDelay(delay);
    if (repeatCount < 0) throwError("Timer repeat count must not be negative");
}

Timer::~Timer() {
    *_alive = false;
    auto& list = active();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

void Timer::start() {
    if (_running) return;
    _running = true;
    _due = Lib::clockMs() + _delay;
    _order = ++nextOrder;
    active().push_back(this);
}

void Timer::stop() {
    if (!_running) return;
    _running = false;
    auto& list = active();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

void Timer::reset() {
    stop();
    _currentCount = 0;
}

void Timer::set_delay(double delay) {
    checkDelay(delay);
    _delay = delay;
    if (_running) _due = Lib::clockMs() + delay;
}

void Timer::set_repeatCount(int count) {
    if (count < 0) throwError("Timer repeat count must not be negative");
    _repeatCount = count;
    if (_running && count > 0 && _currentCount >= count) stop();
}

void Timer::tick() {
    ++_currentCount;
    // Advances from the previous due time, not from now, so a late poll fires each missed tick in
    // turn: with delay 100 and due 100, a poll at 350 fires ticks due at 100, 200 and 300, leaving
    // due at 400.
    _due += _delay;
    bool complete = _repeatCount > 0 && _currentCount >= _repeatCount;
    // Stopped before the handlers run, so a handler may restart the timer.
    if (complete) stop();
    // Copied before dispatch because a handler may destroy this timer, after which no member may
    // be read.
    std::shared_ptr<bool> alive = _alive;
    TimerEvent timer(TimerEvent::TIMER);
    dispatchEvent(timer);
    if (complete && *alive) {
        TimerEvent done(TimerEvent::TIMER_COMPLETE);
        dispatchEvent(done);
    }
}

void Timer::fireDue(double nowMs) {
    for (int fired = 0;; ++fired) {
        Timer* next = nullptr;
        // Rescans the whole list on every pass, because a handler may have started, stopped or
        // destroyed any timer.
        for (Timer* t : active())
            if (t->_due <= nowMs &&
                (!next || t->_due < next->_due || (t->_due == next->_due && t->_order < next->_order)))
                next = t;
        if (!next) return;
        if (fired == MAX_TICKS_PER_POLL) {
            // Far behind: skip the missed ticks instead of firing them all at once.
            for (Timer* t : active())
                if (t->_due <= nowMs) t->_due = nowMs + t->_delay;
            return;
        }
        next->tick();
    }
}

double Timer::nextDue() {
    double due = std::numeric_limits<double>::infinity();
    for (Timer* t : active()) due = std::min(due, t->_due);
    return due;
}

} // namespace fw
