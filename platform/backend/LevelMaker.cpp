#include "platform/backend/LevelMaker.hpp"

#include <exception>
#include <system_error>
#include <utility>

#include "platform/image/TextureLevels.hpp"

namespace fw {

LevelMaker::~LevelMaker() {
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _stop = true;
        _wake.notify_one();
    }
    if (_thread.joinable()) _thread.join();
}

std::shared_ptr<LevelMaker::Job> LevelMaker::request(std::shared_ptr<const std::vector<uint8_t>> png, int width,
                                                     int height, int first) {
    auto job = std::make_shared<Job>();
    job->png = std::move(png);
    job->width = width;
    job->height = height;
    job->first = first;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        // Started on first use: most runs never shrink an image.
        if (!_thread.joinable()) {
            try {
                _thread = std::thread(&LevelMaker::run, this);
            } catch (const std::system_error&) {
                // No thread to be had: the job ends empty, and the levels are made on the main
                // thread instead.
                job->png.reset();
                job->done = true;
                return job;
            }
        }
        _queue.push_back(job);
        _wake.notify_one();
    }
    return job;
}

void LevelMaker::run() {
    for (;;) {
        std::shared_ptr<Job> job;
        {
            std::unique_lock<std::mutex> lock(_mutex);
            _wake.wait(lock, [this] { return _stop || !_queue.empty(); });
            if (_stop) return;
            job = _queue.front().lock();
            _queue.pop_front();
        }
        if (!job) continue;
        std::vector<std::vector<uint32_t>> made;
        try {
            made = levels::fromPng(*job->png, job->width, job->height, job->first);
        } catch (const std::exception&) {
            // Out of memory: left empty, the levels are made on the main thread instead.
            made.clear();
        }
        std::lock_guard<std::mutex> lock(job->mutex);
        // The data may outlive its bitmap's packing otherwise.
        job->png.reset();
        job->levels = std::move(made);
        job->done = true;
    }
}

} // namespace fw
