#pragma once
// A thread-safe double-ended queue used first in, first out: elements are appended at the end and
// taken from the front, either waiting while the queue is empty or not waiting.
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <utility>

namespace cg {

template <class T>
class BlockingDeque {
public:
    void add(T value) {
        {
            std::lock_guard<std::mutex> lock(_mutex);
            _items.push_back(std::move(value));
        }
        // Every waiter: one told to stop must not swallow the wake-up meant for another.
        _ready.notify_all();
    }

    // Does not wait: an empty queue gives nullopt.
    std::optional<T> tryPop() {
        std::lock_guard<std::mutex> lock(_mutex);
        return takeFront();
    }

    // Waits until an element is there or `stop` is set. A set stop gives nullopt and leaves the
    // elements for others, even when some are there. Whoever sets it calls wake() after.
    std::optional<T> pop(const std::atomic<bool>& stop) {
        std::unique_lock<std::mutex> lock(_mutex);
        _ready.wait(lock, [&] { return stop.load() || !_items.empty(); });
        if (stop.load()) return std::nullopt;
        return takeFront();
    }

    // Makes every waiting pop look at its stop flag again.
    void wake() {
        // Taking the lock orders the flag's store before any waiter's next look at it.
        { std::lock_guard<std::mutex> lock(_mutex); }
        _ready.notify_all();
    }

    // Removes and returns every element, front first.
    std::deque<T> takeAll() {
        std::lock_guard<std::mutex> lock(_mutex);
        return std::exchange(_items, {});
    }

    std::size_t size() const {
        std::lock_guard<std::mutex> lock(_mutex);
        return _items.size();
    }

private:
    std::optional<T> takeFront() {
        if (_items.empty()) return std::nullopt;
        T value = std::move(_items.front());
        _items.pop_front();
        return value;
    }

    mutable std::mutex _mutex;
    std::condition_variable _ready;
    std::deque<T> _items;
};

} // namespace cg
