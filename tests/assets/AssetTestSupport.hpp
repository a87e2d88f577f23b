/*
 * Gives each test a fresh scratch directory as the asset data root and keeps every trace message
 * in memory. DataRoot points fw::Assets at its directory while it lives, then resets the root to
 * empty and deletes the directory. TraceRecorder installs a hook that appends each message to
 * lines, and restores the previous hook when destroyed.
 */
#pragma once
// A temporary data root with a manifest, and a recorder of trace lines, for the asset tests.
#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "platform/Assets.hpp"
#include "platform/Trace.hpp"

namespace assets_test {

namespace fs = std::filesystem;

class DataRoot {
public:
    DataRoot() {
        static std::atomic<int> counter{0};
        _dir = fs::temp_directory_path() /
               ("assets_test_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
        fs::remove_all(_dir);
        fs::create_directories(_dir);
        fw::Assets::setDataRoot(_dir.string());
    }
    ~DataRoot() {
        fw::Assets::setDataRoot("");
        std::error_code ec;
        // The error_code form keeps a failed removal from throwing out of the destructor.
        fs::remove_all(_dir, ec);
    }
    void write(const std::string& relative, const std::string& content) const {
        fs::path p = _dir / relative;
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << content;
    }
    void manifest(const std::string& content) const { write("manifest", content); }
    fs::path path(const std::string& relative) const { return _dir / relative; }

private:
    fs::path _dir;
};

class TraceRecorder {
public:
    TraceRecorder() {
        _previous = fw::setTraceHook(
            [this](const std::string&, int, const std::string& m) { lines.push_back(m); });
    }
    ~TraceRecorder() { fw::setTraceHook(_previous); }
    std::size_t count(const std::string& part) const {
        std::size_t n = 0;
        for (const auto& l : lines)
            if (l.find(part) != std::string::npos) ++n;
        return n;
    }
    std::vector<std::string> lines;

private:
    fw::TraceHook _previous;
};

} // namespace assets_test
