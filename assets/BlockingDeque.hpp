#pragma once
// A thread-safe double-ended queue used first in, first out: elements are appended at the end and
// taken from the front, either waiting while the queue is empty or not waiting.
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>

namespace cg {

template <class T>
class BlockingDeque {
public:
    void add(T value) {
        {
            std::lock_guard<std::mutex> lock(_mutex);
            _items.push_back(std::move(value));
        }
        _ready.notify_one();
    }

    // With block, waits until an element is there; without, an empty queue gives nullopt.
    std::optional<T> pop(bool block) {
        std::unique_lock<std::mutex> lock(_mutex);
        if (block) _ready.wait(lock, [this] { return !_items.empty(); });
        if (_items.empty()) return std::nullopt;
        T value = std::move(_items.front());
        _items.pop_front();
        return value;
    }

    std::size_t size() const {
        std::lock_guard<std::mutex> lock(_mutex);
        return _items.size();
    }

private:
    mutable std::mutex _mutex;
    std::condition_variable _ready;
    std::deque<T> _items;
};

} // namespace cg
