/*
 * Single-producer, single-consumer ring. Head and tail are free-running 32-bit counters: their
 * difference is the fill level, and each counter modulo CAPACITY picks a slot. The producer's
 * release store of the tail publishes a slot, and the consumer's release store of the head hands
 * slots back.
 */
#include "platform/media/CompletionQueue.hpp"

namespace fw {

bool CompletionQueue::push(int channel, uint64_t serial) {
    uint32_t tail = _tail.load(std::memory_order_relaxed);
    uint32_t head = _head.load(std::memory_order_acquire);
    // Unsigned subtraction stays correct across wraparound; for example, tail 3 and head
    // 4294967295 give 4 records. CAPACITY divides 2^32, so slot indices stay continuous across the
    // wrap.
    if (tail - head >= CAPACITY) {
        _overflow.store(true, std::memory_order_release);
        return false;
    }
    Slot& s = _slots[tail % CAPACITY];
    s.channel.store(channel, std::memory_order_relaxed);
    s.serial.store(serial, std::memory_order_relaxed);
    _tail.store(tail + 1, std::memory_order_release);
    return true;
}

void CompletionQueue::drain(std::vector<Record>& out) {
    uint32_t head = _head.load(std::memory_order_relaxed);
    uint32_t tail = _tail.load(std::memory_order_acquire);
    while (head != tail) {
        const Slot& s = _slots[head % CAPACITY];
        out.push_back({s.channel.load(std::memory_order_relaxed), s.serial.load(std::memory_order_relaxed)});
        ++head;
    }
    // Stored only after every read, so the producer cannot overwrite a slot that is still being
    // copied.
    _head.store(head, std::memory_order_release);
}

// The exchange clears the flag, so each overflow is reported once.
bool CompletionQueue::overflowed() { return _overflow.exchange(false, std::memory_order_acq_rel); }

void CompletionQueue::clear() {
    // Moves the head up to the tail, dropping every queued record unread.
    _head.store(_tail.load(std::memory_order_acquire), std::memory_order_release);
    _overflow.store(false, std::memory_order_release);
}

} // namespace fw
