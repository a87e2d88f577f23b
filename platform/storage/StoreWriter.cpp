#include "platform/storage/StoreWriter.hpp"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "platform/Host.hpp"
#include "platform/storage/AtomicFile.hpp"
#include "platform/storage/FileSystem.hpp"
#include "platform/storage/Journal.hpp"

namespace fw {

namespace {

using FS = FileSystem;

struct Job {
    std::string bytes;
    std::string backupPath;
    uint64_t order = 0;  // files are written in the order they were first handed over
    std::function<void()> written;
};

// A journal entry to append, or (with `covered`) a fold.
struct JournalJob {
    std::string path;
    std::string entry;
    std::function<bool(const std::string&)> covered;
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
    bool exitDrain = false;  // the drain at exit is registered

    std::deque<JournalJob> journalJobs;
    bool journalBusy = false;  // the journals' thread holds jobs it has not finished
    bool journalStarted = false;
    std::condition_variable journalWake;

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
            if (r.ok && job.written) job.written();
            job = Job();
            lock.lock();
            finished(path, r);
            writing.clear();
            done.notify_all();
        }
    }
};

Writer* current = nullptr;

// On the journals' thread: the journal at `path` opened for appending; NO_FILE when it cannot
// be. A torn last line (a crash while it was written) is cut off, or every later line would
// follow it unread. Opened for each batch and closed after it, so that nothing holds the file
// between moves. `created` says whether the file is new: its folder must be synced too.
FS::File openJournal(const std::string& path, bool& created) {
    created = FS::kindOf(path, false) != FS::Kind::FILE;
    size_t whole = 0, size = 0;
    if (!created) {
        try {
            if (auto bytes = AtomicFile::read(path, Journal::MAX_BYTES)) {
                Journal::parse(*bytes, &whole);
                size = bytes->size();
            }
        } catch (const std::exception&) {
            size = 1;  // unreadable or too large: start it again
        }
    }
    FS::File f = FS::openForAppending(path);
    if (f == FS::NO_FILE || whole >= size || FS::truncate(f, whole)) return f;
    const FS::Error why = FS::error();
    FS::close(f);
    FS::setError(why);
    return FS::NO_FILE;
}

// On the journals' thread: writes the lines of one journal and syncs them; nullopt, or why not.
// The bytes go out before any sync: once written, a killed program has lost nothing; the syncs
// are for the machine going down.
std::optional<std::string> appendLines(const std::string& path, const std::vector<std::string>& entries) {
    bool created = false;
    FS::File f = openJournal(path, created);
    if (f == FS::NO_FILE) return "Cannot open the journal " + path + ": " + FS::describe(FS::error());
    std::string bytes;
    for (const std::string& e : entries) bytes += Journal::line(e);
    std::optional<std::string> why;
    if (!FS::writeAll(f, bytes.data(), bytes.size()))
        why = "Cannot write the journal " + path + ": " + FS::describe(FS::error());
    if (!why && !FS::syncData(f)) why = "Cannot sync the journal " + path + ": " + FS::describe(FS::error());
    if (!why && created && FS::syncFolder(AtomicFile::folderOf(path)) != FS::FolderSync::DONE)
        why = "Cannot sync the folder of the journal " + path + ": " + FS::describe(FS::error());
    FS::close(f);
    return why;
}

// Every entry on the disk is looked at, whoever wrote it: another program's that no save holds
// keeps the journal whole.
void foldJournal(const JournalJob& job) {
    std::optional<std::string> bytes;
    try {
        bytes = AtomicFile::read(job.path, Journal::MAX_BYTES);
    } catch (const std::exception&) {
        return;  // what it holds cannot be known
    }
    if (!bytes || bytes->empty()) return;
    for (const std::string& e : Journal::parse(*bytes))
        if (!job.covered(e)) return;
    // Emptied, not removed: a new file would need its folder synced before its first entry counts.
    bool created = false;
    FS::File f = openJournal(job.path, created);
    if (f == FS::NO_FILE) return;
    if (FS::truncate(f, 0)) FS::syncData(f);
    FS::close(f);
}

void runJournals(Writer& w) {
    std::unique_lock<std::mutex> lock(w.mutex);
    for (;;) {
        w.journalWake.wait(lock, [&] { return !w.journalJobs.empty(); });
        std::deque<JournalJob> jobs;
        jobs.swap(w.journalJobs);
        w.journalBusy = true;
        lock.unlock();
        // Entries that waited together are written together: one sync for them all.
        std::map<std::string, std::optional<std::string>> outcomes;
        for (size_t i = 0; i < jobs.size();) {
            if (jobs[i].covered) {
                foldJournal(jobs[i++]);
                continue;
            }
            const std::string path = jobs[i].path;
            std::vector<std::string> entries;
            while (i < jobs.size() && !jobs[i].covered && jobs[i].path == path) entries.push_back(jobs[i++].entry);
            outcomes[path] = appendLines(path, entries);
        }
        lock.lock();
        for (const auto& [path, why] : outcomes) {
            if (why) w.failures[path] = *why;
            else w.failures.erase(path);
        }
        w.journalBusy = false;
        w.done.notify_all();
    }
}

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

namespace {

// With the mutex held.
void drainAtExit(Writer& w) {
    if (w.exitDrain) return;
    w.exitDrain = true;
    // A program that returns from main or calls exit writes what waits first.
    std::atexit([] { StoreWriter::drain(); });
}

} // namespace

bool StoreWriter::post(const std::string& path, std::string bytes, const std::string& backupPath,
                       std::function<void()> written) {
    Writer& w = writer();
    std::lock_guard<std::mutex> lock(w.mutex);
    if (!w.started && !w.noThread) {
        try {
            std::thread t(&Writer::run, &w);
            w.thread = t.get_id();
            t.detach();
            w.started = true;
            drainAtExit(w);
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
    w.waiting[path] = Job{std::move(bytes), backupPath, order, std::move(written)};
    w.wake.notify_one();
    return true;
}

namespace {

// With the mutex held: queues a journal's job, starting the journals' thread first. False when
// there is no thread.
bool queueJournal(Writer& w, JournalJob job) {
    if (w.noThread) return false;
    if (!w.journalStarted) {
        try {
            std::thread(runJournals, std::ref(w)).detach();
            w.journalStarted = true;
            drainAtExit(w);
        } catch (const std::system_error&) {
            if (!w.started) w.noThread = true;  // a host without threads (a page)
            return false;
        }
    }
    w.journalJobs.push_back(std::move(job));
    w.journalWake.notify_one();
    return true;
}

} // namespace

bool StoreWriter::append(const std::string& path, const std::string& entry) {
    Writer& w = writer();
    std::lock_guard<std::mutex> lock(w.mutex);
    return queueJournal(w, JournalJob{path, entry, {}});
}

void StoreWriter::fold(const std::string& path, std::function<bool(const std::string& entry)> covered) {
    if (!covered) return;
    Writer& w = writer();
    std::lock_guard<std::mutex> lock(w.mutex);
    queueJournal(w, JournalJob{path, "", std::move(covered)});
}

bool StoreWriter::drainJournals(double seconds) {
    Writer& w = writer();
    std::unique_lock<std::mutex> lock(w.mutex);
    return w.done.wait_for(lock, std::chrono::duration<double>(seconds),
                           [&] { return w.journalJobs.empty() && !w.journalBusy; });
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
    auto idle = [&] { return w.waiting.empty() && w.writing.empty() && w.journalJobs.empty() && !w.journalBusy; };
    if ((!w.started && !w.journalStarted) || std::this_thread::get_id() == w.thread) return idle();
    return w.done.wait_for(lock, std::chrono::duration<double>(seconds), idle);
}

} // namespace fw
