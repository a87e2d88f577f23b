// How long a move can still be lost to a crash: from the moment the game hands it over to the
// moment it is durable on the disk. Each iteration's time is the window itself (wall clock).
//
// Cases:
//   BM_SaveWindow      - the whole save of a running game handed to the store's writer thread
//                        until its file is on the disk (a synced temporary file, the rename and
//                        the folder's sync): the window when the save alone keeps the move.
//   BM_JournalWindow   - one move's journal entry handed to the journals' thread until it is
//                        synced (one data sync): the window now.
//   BM_JournalBehindSave - the same while a save is under way: the entry must not wait for it.
//   BM_JournalInFrame  - the entry written and synced by the caller: the window, and the stall a
//                        frame would take, were the journal kept on the main thread.
// Reported beside the mean: the median and the largest window of the run (median_ms, max_ms).
// SAVE_WINDOW_DIR names the folder (default: a new one in the working folder, so that it lies
// on the disk the game's saves would, not on a memory-backed /tmp).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/storage/FileSystem.hpp"
#include "platform/storage/Journal.hpp"
#include "platform/storage/StoreWriter.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using fw::FileSystem;
using fw::StoreWriter;

std::string folder() {
    static const std::string made = [] {
        const char* env = std::getenv("SAVE_WINDOW_DIR");
        std::filesystem::path p = env ? env : (std::filesystem::current_path() / "save-window-bench");
        std::filesystem::create_directories(p);
        return p.string();
    }();
    return made;
}

// About the size of a save in the middle of a game.
std::string saveBytes(int n) {
    std::string s = "{\"hasSeenTutorial\":true,\"pieces\":[";
    for (int i = 0; i < 14; ++i)
        s += "{\"x\":" + std::to_string(90 * (i % 6)) + ",\"y\":" + std::to_string(90 * (i / 6)) +
             ",\"vert\":true,\"first\":3,\"second\":4},";
    s += "{}],\"moves\":[";
    for (int i = 0; i < 60; ++i) s += "\"v0231\",";
    return s + "\"f\"],\"savedScore\":" + std::to_string(n) + "}";
}

// Runs `window` once per iteration; it returns the seconds of one window.
template <class F>
void measure(benchmark::State& state, F window) {
    std::vector<double> times;
    for (auto _ : state) {
        const double t = window();
        state.SetIterationTime(t);
        times.push_back(t);
    }
    if (times.empty()) return;
    std::sort(times.begin(), times.end());
    state.counters["median_ms"] = times[times.size() / 2] * 1e3;
    state.counters["max_ms"] = times.back() * 1e3;
}

double since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

void BM_SaveWindow(benchmark::State& state) {
    const std::string path = folder() + "/save.json";
    int n = 0;
    measure(state, [&] {
        const auto t0 = Clock::now();
        StoreWriter::post(path, saveBytes(++n), path + ".bak");
        StoreWriter::drain();
        return since(t0);
    });
}

void BM_JournalWindow(benchmark::State& state) {
    const std::string path = folder() + "/save.json.journal";
    FileSystem::remove(path);
    int n = 0;
    measure(state, [&] {
        const auto t0 = Clock::now();
        StoreWriter::append(path, "3f2a9c01 1234567 " + std::to_string(++n) + " v0231");
        StoreWriter::drainJournals();
        return since(t0);
    });
    FileSystem::remove(path);
}

void BM_JournalBehindSave(benchmark::State& state) {
    const std::string save = folder() + "/save.json", path = save + ".journal";
    FileSystem::remove(path);
    int n = 0;
    measure(state, [&] {
        StoreWriter::post(save, saveBytes(++n), save + ".bak");
        const auto t0 = Clock::now();
        StoreWriter::append(path, "3f2a9c01 1234567 " + std::to_string(n) + " v0231");
        StoreWriter::drainJournals();
        const double t = since(t0);
        StoreWriter::drain();
        return t;
    });
    FileSystem::remove(path);
}

void BM_JournalInFrame(benchmark::State& state) {
    const std::string path = folder() + "/frame.journal";
    FileSystem::remove(path);
    int n = 0;
    measure(state, [&] {
        const auto t0 = Clock::now();
        const std::string line = fw::Journal::line("3f2a9c01 1234567 " + std::to_string(++n) + " v0231");
        FileSystem::File f = FileSystem::openForAppending(path);
        FileSystem::write(f, line.data(), line.size());
        FileSystem::syncData(f);
        FileSystem::close(f);
        return since(t0);
    });
    FileSystem::remove(path);
}

BENCHMARK(BM_SaveWindow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);
BENCHMARK(BM_JournalWindow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);
BENCHMARK(BM_JournalBehindSave)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);
BENCHMARK(BM_JournalInFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    if (!std::getenv("SAVE_WINDOW_DIR")) std::filesystem::remove_all(folder(), ec);
    return 0;
}
