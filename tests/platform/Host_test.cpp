#include "platform/Host.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/Utf8Path.hpp"

namespace {

// The frame log's CPU column is the thread's own time: a sleep adds nothing, work adds to it.
TEST(HostTest, ThreadCpuTimeCountsWorkNotSleep) {
    const double before = fw::host::threadCpuMs();
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    const double slept = fw::host::threadCpuMs() - before;
    EXPECT_LT(slept, 50.0);

    // Work shows, however busy the machine: spin until it does, or give up after ten seconds.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    volatile unsigned spin = 0;
    const double start = fw::host::threadCpuMs();
    while (fw::host::threadCpuMs() - start < 30 && std::chrono::steady_clock::now() < giveUp) spin = spin + 1;
    EXPECT_GE(fw::host::threadCpuMs() - start, 30.0);
}

TEST(HostTest, TheExecutablesPathIsThisTestProgram) {
    const std::string exe = fw::host::executablePath();
    ASSERT_FALSE(exe.empty());
    const std::filesystem::path path = fw::utf8Path(exe);
    EXPECT_TRUE(path.is_absolute()) << exe;
    EXPECT_TRUE(std::filesystem::is_regular_file(path)) << exe;
    EXPECT_EQ(fw::utf8Text(path.stem()), "platform_tests");
    EXPECT_GT(fw::host::memoryBytes(), 0);
}

} // namespace
