// Parameter changes handed between one producer thread and one consumer
// thread without locks or allocation: a fixed ring of (id, value) records.
// When the ring is full the newest change is dropped; the producer sees false.
#pragma once

#include <atomic>
#include <cstddef>

#include <pluginterfaces/vst/vsttypes.h>

template <size_t Capacity>
class LiveParamQueue {
    static_assert((Capacity & (Capacity - 1)) == 0, "Capacity must be a power of two");

public:
    struct Change {
        Steinberg::Vst::ParamID id;
        Steinberg::Vst::ParamValue value;
    };

    bool push(Steinberg::Vst::ParamID id, Steinberg::Vst::ParamValue value)
    {
        const size_t tail = tail_.load(std::memory_order_relaxed);
        if (tail - head_.load(std::memory_order_acquire) >= Capacity)
            return false;
        ring_[tail & (Capacity - 1)] = Change{id, value};
        tail_.store(tail + 1, std::memory_order_release);
        return true;
    }

    bool pop(Change& change)
    {
        const size_t head = head_.load(std::memory_order_relaxed);
        if (head == tail_.load(std::memory_order_acquire))
            return false;
        change = ring_[head & (Capacity - 1)];
        head_.store(head + 1, std::memory_order_release);
        return true;
    }

private:
    Change ring_[Capacity] = {};
    alignas(64) std::atomic<size_t> head_{0};
    alignas(64) std::atomic<size_t> tail_{0};
};
