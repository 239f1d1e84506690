// Parameter changes on their way to the processor, in the order they were
// made, from any number of threads to one reader at a time. Posting never
// locks, allocates or waits. When the ring is full, a change goes to its
// parameter's overflow slot instead, which keeps the newest value: order
// across parameters may then loosen, but no parameter loses its latest value.
// Stamps count 64 bits, so their order holds for as long as any host runs.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstring>
#include <memory>

#include <pluginterfaces/base/ftypes.h>

namespace Steinberg {
namespace Vst {

class Vst2ParamQueue {
public:
    // Allocates; call before any thread uses the queue. capacity is rounded
    // up to a power of two.
    void setSize(int32 parameterCount, size_t capacity);

    // As if count changes had been posted and drained elsewhere: lets a test
    // reach a wrap-around without posting billions of changes.
    void skipStamps(uint64 count) { nextStamp.fetch_add(count, std::memory_order_relaxed); }

    // Any thread.
    void post(int32 index, float value);

    // True when no posted change is waiting (a snapshot: posts may be on their way).
    bool empty() const;

    // The reader: true while a change to index is posted that drain has not
    // handed out yet. A value reported for it meanwhile is already outdated.
    bool waiting(int32 index) const
    {
        if (index < 0 || index >= parameterCount)
            return false;
        const auto i = static_cast<size_t>(index);
        const uint64 posted = postedStamp[i].load(std::memory_order_acquire);
        return posted != 0 && (lastStamp[i] == 0 || newer(posted, lastStamp[i]));
    }

    // The reader (one thread at a time): calls apply(index, value) for every
    // waiting change, oldest first, skipping values older than one already
    // handed out for the same parameter.
    template <typename Apply>
    void drain(Apply&& apply)
    {
        Item item;
        while (pop(item))
            if (accept(item.index, item.stamp))
                apply(item.index, item.value);
        for (int32 i = 0; i < parameterCount; ++i) {
            const uint64 packed = overflow[static_cast<size_t>(i)].exchange(0, std::memory_order_acquire);
            if (packed != 0 && accept(i, fullStamp(packed)))
                apply(i, valueOf(packed));
        }
    }

private:
    struct Item {
        int32 index;
        float value;
        uint64 stamp;
    };
    struct Cell {
        std::atomic<size_t> sequence{0};
        Item item = {};
    };

    bool push(const Item& item);
    bool pop(Item& item);
    bool accept(int32 index, uint64 stamp);
    // An overflow slot keeps a stamp's low half beside the value. Its
    // change was posted within the last 2^32 posts (the slot empties at
    // every drain), so the latest stamp handed out gives the high half.
    uint64 fullStamp(uint64 packed) const
    {
        const uint64 latest = nextStamp.load(std::memory_order_acquire);
        return latest - static_cast<uint32>(static_cast<uint32>(latest) - stampOf(packed));
    }

    static bool newer(uint64 a, uint64 b) { return static_cast<int64>(a - b) > 0; }
    static bool newerLow(uint32 a, uint32 b) { return static_cast<int32>(a - b) > 0; }
    static uint64 pack(uint64 stamp, float value)
    {
        uint32 bits;
        std::memcpy(&bits, &value, sizeof bits);
        return (stamp << 32) | bits;
    }
    static uint32 stampOf(uint64 packed) { return static_cast<uint32>(packed >> 32); }
    static float valueOf(uint64 packed)
    {
        const auto bits = static_cast<uint32>(packed & 0xFFFFFFFFu);
        float value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }

    std::unique_ptr<Cell[]> cells;
    size_t mask = 0;
    alignas(64) std::atomic<size_t> writePos{0};
    alignas(64) std::atomic<size_t> readPos{0};
    alignas(64) std::atomic<uint64> nextStamp{0};

    std::unique_ptr<std::atomic<uint64>[]> overflow;
    std::unique_ptr<uint64[]> lastStamp; // the reader's; 0 for none
    std::unique_ptr<std::atomic<uint64>[]> postedStamp; // the newest posted; 0 for none
    int32 parameterCount = 0;
};

} // namespace Vst
} // namespace Steinberg
