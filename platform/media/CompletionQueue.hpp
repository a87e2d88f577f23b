#pragma once
// A fixed ring of finished-channel records, filled by the mixer's channel-finished callback and
// drained by the main thread.
//
// push() never allocates, never blocks and takes no lock, so it is safe inside the mixer's
// callback (which runs with the mixer's own lock held, on the audio thread or inside our play and
// halt calls). Producers must be serialised by that lock; there is one consumer, the main thread.
// When the ring is full a record is dropped and overflowed() reports it once, so the consumer can
// fall back to asking the mixer which channels are still playing.
#include <atomic>
#include <cstdint>
#include <vector>

namespace fw {

class CompletionQueue {
public:
    struct Record {
        int channel = -1;
        uint64_t serial = 0;  // the serial the channel carried when the callback ran
    };
    static constexpr uint32_t CAPACITY = 256;

    // Producer side. False when the record was dropped because the ring is full.
    bool push(int channel, uint64_t serial);
    // Consumer side: appends every queued record in arrival order.
    void drain(std::vector<Record>& out);
    // Consumer side: true once after one or more records were dropped.
    bool overflowed();
    // Consumer side, with no producer running: forgets everything.
    void clear();

private:
    struct Slot {
        std::atomic<int> channel{-1};
        std::atomic<uint64_t> serial{0};
    };
    Slot _slots[CAPACITY];
    std::atomic<uint32_t> _head{0};  // next slot to read; written by the consumer
    std::atomic<uint32_t> _tail{0};  // next slot to write; written by the producer
    std::atomic<bool> _overflow{false};
};

} // namespace fw
