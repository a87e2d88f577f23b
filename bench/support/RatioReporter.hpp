/*
 * Gathers one per-iteration time per benchmark name from Google Benchmark's console reporter,
 * keyed by the name minus a prefix, and prints the ratios once Finalize runs after all ReportRuns
 * calls.
 */
#pragma once
// A console reporter that pairs each "<measured>key" run with its "<baseline>key" run (the
// median when repeated, else the single run) and prints their ratio after the table.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace benchsupport {

class RatioReporter : public benchmark::ConsoleReporter {
public:
    enum class Clock { Wall, Cpu };

    RatioReporter(std::string baselinePrefix, std::string measuredPrefix, Clock clock, double target)
        : _baselinePrefix(std::move(baselinePrefix)), _measuredPrefix(std::move(measuredPrefix)),
          _clock(clock), _target(target) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration && run.aggregate_name != "median") continue;
            const std::string name = run.benchmark_name();
            const double perIteration =
                _clock == Clock::Cpu ? run.GetAdjustedCPUTime() : run.GetAdjustedRealTime();
            // rfind(prefix, 0) == 0 is a starts-with test: with prefix "sdl/", run "sdl/sprites"
            // stores under "sprites"; the baseline is tested first, so it wins when both prefixes
            // match, and a later run with the same key overwrites an earlier one.
            if (name.rfind(_baselinePrefix, 0) == 0) _baseline[name.substr(_baselinePrefix.size())] = perIteration;
            else if (name.rfind(_measuredPrefix, 0) == 0) _measured[name.substr(_measuredPrefix.size())] = perIteration;
        }
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        for (const auto& [key, time] : _measured) {
            auto it = _baseline.find(key);
            // Skips keys without a baseline, and zero times, which would divide by zero; the
            // target is only printed, never checked.
            if (it == _baseline.end() || it->second <= 0) continue;
            std::printf("ratio measured/baseline %-24s %.2f (target <= %.2f)\n", key.c_str(), time / it->second,
                        _target);
        }
    }

private:
    std::string _baselinePrefix, _measuredPrefix;
    Clock _clock;
    double _target;
    std::map<std::string, double> _baseline, _measured;
};

} // namespace benchsupport
