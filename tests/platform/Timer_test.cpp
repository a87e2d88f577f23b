/*
 * Drives fw::Timer with a fake clock backend that each test installs, so a test moves time by
 * assigning clock->now and then calls fw::Timer::fireDue to run every tick due by then. The record
 * helper logs each tick as name, count and clock time, and logs each completion. This lets the
 * order of ticks across several timers be compared as one list. The tests cover ordering between
 * timers, stopping and destroying timers from handlers, catching up after a long gap, and
 * rejecting bad settings.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "platform/Backend.hpp"
#include "platform/Error.hpp"
#include "platform/Lib.hpp"
#include "platform/Timer.hpp"
#include "platform/events/TimerEvent.hpp"

namespace {

// Only the clock matters to timers.
struct ClockBackend : fw::Backend {
    // Fake time in milliseconds; tests assign it directly instead of waiting.
    double now = 0;
    void openWindow(const fw::WindowConfig&) override {}
    double clockMs() override { return now; }
    void pollEvents(std::vector<fw::InputRecord>&) override {}
    void render(fw::Stage&) override {}
    // The clock never moves backwards, so a wait for a past time leaves now unchanged.
    void waitUntil(double ms) override { now = std::max(now, ms); }
};

class TimerTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto b = std::make_unique<ClockBackend>();
        // A raw pointer is kept before ownership moves to the library, so tests can still set the
        // time.
        clock = b.get();
        fw::setBackend(std::move(b));
    }
    void TearDown() override { fw::Lib::shutdown(); }

    void record(fw::Timer& t, const std::string& name) {
        // The count is read when the tick is dispatched, so the first entry already shows 1.
        t.addEventListener(fw::TimerEvent::TIMER, [this, name, &t](fw::Event&) {
            log.push_back(name + std::to_string(t.get_currentCount()) + "@" + std::to_string(int(clock->now)));
        });
        t.addEventListener(fw::TimerEvent::TIMER_COMPLETE, [this, name](fw::Event&) { log.push_back(name + " done"); });
    }

    ClockBackend* clock = nullptr;
    std::vector<std::string> log;
};

} // namespace

TEST_F(TimerTest, TicksFireInDueOrderAcrossTimers) {
    fw::Timer a(10), b(25, 2), c(10);
    record(a, "a");
    record(b, "b");
    record(c, "c");
    a.start();
    b.start();
    clock->now = 5;
    // Up to 55, a is due at 10 through 50, b at 25 and 50, and c at 15 through 55. At equal times
    // the timer started earlier runs first: b before c at 25, and a before b at 50. Every entry
    // reads @55 because the clock is already there.
    c.start();  // due at 15, 25, ...
    clock->now = 55;
    fw::Timer::fireDue(clock->now);
    EXPECT_EQ(log, (std::vector<std::string>{"a1@55", "c1@55", "a2@55", "b1@55", "c2@55", "a3@55", "c3@55",
                                             "a4@55", "c4@55", "a5@55", "b2@55", "b done", "c5@55"}));
    EXPECT_FALSE(b.get_running());
    EXPECT_EQ(b.get_currentCount(), 2);
    EXPECT_TRUE(a.get_running());
    // b has stopped, a is next due at 60 and c at 65, so the earliest is 60.
    EXPECT_DOUBLE_EQ(fw::Timer::nextDue(), 60);
}

TEST_F(TimerTest, StopResetAndChangesFromHandlers) {
    fw::Timer t(10, 3);
    record(t, "t");
    auto victim = std::make_unique<fw::Timer>(10);
    int victimTicks = 0;
    victim->addEventListener(fw::TimerEvent::TIMER, [&](fw::Event&) { ++victimTicks; });
    t.addEventListener(fw::TimerEvent::TIMER, [&](fw::Event&) { victim.reset(); });  // destroyed mid-poll
    t.start();
    victim->start();  // due at the same time, started later, so it would run after t
    clock->now = 100;
    fw::Timer::fireDue(clock->now);
    // The victim was due with t but is destroyed by t's first tick handler, so it never ticks.
    EXPECT_EQ(victimTicks, 0);
    EXPECT_EQ(log, (std::vector<std::string>{"t1@100", "t2@100", "t3@100", "t done"}));

    // A complete timer may be restarted from its own completion handler after a reset.
    log.clear();
    // This handler is added after record's listener, so "t done" is logged before the restart.
    t.addEventListener(fw::TimerEvent::TIMER_COMPLETE, [&](fw::Event&) { t.reset(); t.start(); });
    t.reset();
    t.start();
    clock->now = 130;
    fw::Timer::fireDue(clock->now);
    EXPECT_TRUE(t.get_running());
    // After ticks at 110, 120 and 130, the completion handler restarted the timer with its count
    // back at zero.
    EXPECT_EQ(t.get_currentCount(), 0);

    t.stop();
    clock->now = 1000;
    fw::Timer::fireDue(clock->now);
    // Only the second run's three ticks and its completion are logged; the stopped timer adds
    // nothing by 1000.
    EXPECT_EQ(log.size(), 4u);
}

TEST_F(TimerTest, FarBehindSkipsInsteadOfFlooding) {
    fw::Timer t(1);
    int ticks = 0;
    t.addEventListener(fw::TimerEvent::TIMER, [&](fw::Event&) { ++ticks; });
    t.start();
    clock->now = 1e7;
    fw::Timer::fireDue(clock->now);
    // A 1 ms timer is 1e7 ticks behind; one call fires 1000 ticks and moves the schedule past now
    // instead of firing the rest.
    EXPECT_EQ(ticks, 1000);
    EXPECT_GT(fw::Timer::nextDue(), clock->now);
}

TEST_F(TimerTest, InvalidSettingsThrow) {
    const double delays[] = {0, -1, std::nan(""), HUGE_VAL};
    for (double d : delays) EXPECT_THROW(fw::Timer t(d), fw::Error) << d;
    EXPECT_THROW(fw::Timer(1, -1), fw::Error);
    fw::Timer t(5);
    EXPECT_THROW(t.set_delay(0), fw::Error);
    // A rejected set_delay leaves the old delay in place.
    EXPECT_EQ(t.get_delay(), 5);
}
