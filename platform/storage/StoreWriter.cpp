#include "platform/storage/StoreWriter.hpp"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/Host.hpp"
#include "platform/storage/AtomicFile.hpp"

namespace fw {

namespace {

struct Job {
    std::string bytes;
    std::string backupPath;
    uint64_t order = 0;  // files are written in the order they were first handed over
};

struct Writer {
    std::mutex mutex;
    std::condition_variable wake;  // a job waits
    std::condition_variable done;  // a write ended
    std::map<std::string, Job> waiting;
    std::string writing;  // the file under way; empty when none
    std::map<std::string, std::string> failures;  // not yet collected
    // Stores whose last save failed: the order of that failure and the reason for the player.
    std::map<std::string, std::pair<uint64_t, std::string>> failing;
    uint64_t outcomes = 0;
    std::thread::id thread;
    uint64_t posted = 0;
    bool started = false;
    bool noThread = false;
    bool scheduled = false;  // without a thread: a write after the frame is asked for

    // Called with the mutex held.
    void recordLocked(const std::string& key, bool ok, const std::string& why) {
        if (ok) failing.erase(key);
        else failing[key] = {++outcomes, why};
    }

    void finished(const std::string& path, const AtomicFile::Result& r) {
        if (r.ok) failures.erase(path);
        else failures[path] = r.error;
        recordLocked(path, r.ok, r.cause);
    }

    // The job handed over first, of those waiting (some must be).
    std::map<std::string, Job>::iterator oldest() {
        auto next = waiting.begin();
        for (auto it = waiting.begin(); it != waiting.end(); ++it)
            if (it->second.order < next->second.order) next = it;
        return next;
    }

    void run() {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            wake.wait(lock, [this] { return !waiting.empty(); });
            auto next = oldest();
            const std::string path = next->first;
            Job job = std::move(next->second);
            waiting.erase(next);
            writing = path;
            lock.unlock();
            AtomicFile::Result r;
            try {
                r = AtomicFile::write(path, job.bytes, job.backupPath);
            } catch (const std::exception& e) {
                r.error = "Cannot write " + path + ": " + e.what();
                r.cause = e.what();
            }
            job = Job();
            lock.lock();
            finished(path, r);
            writing.clear();
            done.notify_all();
        }
    }
};

Writer* current = nullptr;

// Without a thread (a page has none): what waits is written once the frame that handed it over
// has ended, on the same thread, and then copied into the browser's storage.
void writeAfterFrame(void*) {
    Writer& w = *current;
    std::unique_lock<std::mutex> lock(w.mutex);
    w.scheduled = false;
    while (!w.waiting.empty()) {
        auto next = w.oldest();
        const std::string path = next->first;
        const Job job = std::move(next->second);
        w.waiting.erase(next);
        AtomicFile::Result r = AtomicFile::write(path, job.bytes, job.backupPath);
        if (r.ok) host::storeChanged();
        w.finished(path, r);
    }
}

// Never destroyed: its thread may outlive every static. What a program leaves waiting when it
// ends is written by SharedObject's destructor, on its own thread.
Writer& writer() {
    static const bool made = [] {
        current = new Writer;
        // A child of fork has none of its parent's threads (tests make such children): it gets
        // a writer of its own, and the parent's thread writes what was handed to it.
        host::atFork([] { current->mutex.lock(); }, [] { current->mutex.unlock(); }, [] { current = new Writer; });
        return true;
    }();
    (void)made;
    return *current;
}

} // namespace

bool StoreWriter::post(const std::string& path, std::string bytes, const std::string& backupPath) {
    Writer& w = writer();
    std::lock_guard<std::mutex> lock(w.mutex);
    if (!w.started && !w.noThread) {
        try {
            std::thread t(&Writer::run, &w);
            w.thread = t.get_id();
            t.detach();
            w.started = true;
            // A program that returns from main or calls exit writes what waits first.
            std::atexit([] { StoreWriter::drain(); });
        } catch (const std::system_error&) {
            w.noThread = true;
        }
    }
    if (w.noThread && !w.scheduled) {
        if (!host::callAfterFrame(writeAfterFrame, nullptr)) return false;
        w.scheduled = true;
    }
    auto it = w.waiting.find(path);
    const uint64_t order = it != w.waiting.end() ? it->second.order : ++w.posted;
    w.waiting[path] = Job{std::move(bytes), backupPath, order};
    w.wake.notify_one();
    return true;
}

std::optional<std::string> StoreWriter::take(const std::string& path) {
    if (path.empty()) return std::nullopt;
    Writer& w = writer();
    std::unique_lock<std::mutex> lock(w.mutex);
    std::optional<std::string> bytes;
    auto it = w.waiting.find(path);
    if (it != w.waiting.end()) {
        bytes = std::move(it->second.bytes);
        w.waiting.erase(it);
    }
    w.done.wait(lock, [&] { return w.writing != path; });
    return bytes;
}

std::optional<std::string> StoreWriter::failure(const std::string& path) {
    Writer& w = writer();
    std::lock_guard<std::mutex> lock(w.mutex);
    auto it = w.failures.find(path);
    if (it == w.failures.end()) return std::nullopt;
    std::string why = std::move(it->second);
    w.failures.erase(it);
    return why;
}

void StoreWriter::record(const std::string& key, bool ok, const std::string& why) {
    Writer& w = writer();
    std::lock_guard<std::mutex> lock(w.mutex);
    w.recordLocked(key, ok, why);
}

std::optional<std::string> StoreWriter::unsaved() {
    Writer& w = writer();
    std::lock_guard<std::mutex> lock(w.mutex);
    const std::pair<uint64_t, std::string>* latest = nullptr;
    for (const auto& [key, failure] : w.failing)
        if (!latest || failure.first > latest->first) latest = &failure;
    if (!latest) return std::nullopt;
    return latest->second;
}

bool StoreWriter::drain(double seconds) {
    Writer& w = writer();
    std::unique_lock<std::mutex> lock(w.mutex);
    if (w.noThread) {
        lock.unlock();
        writeAfterFrame(nullptr);
        return true;
    }
    auto idle = [&] { return w.waiting.empty() && w.writing.empty(); };
    if (!w.started || std::this_thread::get_id() == w.thread) return idle();
    return w.done.wait_for(lock, std::chrono::duration<double>(seconds), idle);
}

} // namespace fw
