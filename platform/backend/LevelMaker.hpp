#pragma once
// Makes the smaller levels of packed bitmaps (see platform/image/TextureLevels) on a thread of
// its own, so that an image that starts shrinking on screen costs the main thread no decoding.
// A job is queued and collected on the main thread; the thread reads only the job's PNG data,
// which nothing changes, and writes only the job's result.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace fw {

class LevelMaker {
public:
    struct Job {
        // Read by the maker's thread only, and let go once the levels are made.
        std::shared_ptr<const std::vector<uint8_t>> png;
        int width = 0;
        int height = 0;
        int first = 0;
        // Levels first, first + 1, ...; the main thread's once isDone(). Empty when the data did
        // not decode.
        std::vector<std::vector<uint32_t>> levels;

        bool isDone() const {
            std::lock_guard<std::mutex> lock(mutex);
            return done;
        }

    private:
        friend class LevelMaker;
        mutable std::mutex mutex;
        bool done = false;
    };

    LevelMaker() = default;
    // Waits for the job under way; jobs not started are dropped.
    ~LevelMaker();
    LevelMaker(const LevelMaker&) = delete;
    LevelMaker& operator=(const LevelMaker&) = delete;

    // Queues the levels from `first` down of the width x height image in `png`. The maker keeps
    // the job only weakly: a job whose owner lets go of it before it starts is skipped.
    std::shared_ptr<Job> request(std::shared_ptr<const std::vector<uint8_t>> png, int width, int height,
                                 int first);

private:
    void run();

    std::mutex _mutex;
    std::condition_variable _wake;
    std::deque<std::weak_ptr<Job>> _queue;
    bool _stop = false;
    std::thread _thread;
};

} // namespace fw
