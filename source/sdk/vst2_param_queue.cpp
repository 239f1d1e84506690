#include "sdk/vst2_param_queue.h"

namespace Steinberg {
namespace Vst {

void Vst2ParamQueue::setSize(int32 count, size_t capacity)
{
    size_t size = 2;
    while (size < capacity)
        size <<= 1;
    cells.reset(new Cell[size]);
    for (size_t i = 0; i < size; ++i)
        cells[i].sequence.store(i, std::memory_order_relaxed);
    mask = size - 1;
    writePos.store(0, std::memory_order_relaxed);
    readPos.store(0, std::memory_order_relaxed);

    parameterCount = count > 0 ? count : 0;
    const auto n = static_cast<size_t>(parameterCount);
    overflow.reset(new std::atomic<uint64>[n]);
    lastStamp.reset(new uint64[n]);
    postedStamp.reset(new std::atomic<uint64>[n]);
    for (size_t i = 0; i < n; ++i) {
        overflow[i].store(0, std::memory_order_relaxed);
        lastStamp[i] = 0;
        postedStamp[i].store(0, std::memory_order_relaxed);
    }
}

void Vst2ParamQueue::post(int32 index, float value)
{
    if (index < 0 || index >= parameterCount)
        return;
    // A low half of 0 marks an empty overflow slot.
    uint64 stamp = nextStamp.fetch_add(1, std::memory_order_relaxed) + 1;
    if (static_cast<uint32>(stamp) == 0)
        stamp = nextStamp.fetch_add(1, std::memory_order_relaxed) + 1;
    // Known to be waiting before it can be drained.
    std::atomic<uint64>& posted = postedStamp[static_cast<size_t>(index)];
    uint64 seen = posted.load(std::memory_order_relaxed);
    while ((seen == 0 || newer(stamp, seen))
           && !posted.compare_exchange_weak(seen, stamp, std::memory_order_acq_rel, std::memory_order_relaxed)) {
    }
    if (push({index, value, stamp}))
        return;
    std::atomic<uint64>& slot = overflow[static_cast<size_t>(index)];
    const uint64 packed = pack(stamp, value);
    uint64 old = slot.load(std::memory_order_relaxed);
    // Both in the slot since the last drain: their low halves order them.
    while ((old == 0 || newerLow(static_cast<uint32>(stamp), stampOf(old)))
           && !slot.compare_exchange_weak(old, packed, std::memory_order_release, std::memory_order_relaxed)) {
    }
}

bool Vst2ParamQueue::empty() const
{
    if (writePos.load(std::memory_order_acquire) != readPos.load(std::memory_order_acquire))
        return false;
    for (int32 i = 0; i < parameterCount; ++i)
        if (overflow[static_cast<size_t>(i)].load(std::memory_order_acquire) != 0)
            return false;
    return true;
}

// A bounded ring for many writers and readers: each cell's sequence number
// says whose turn it is, so neither side ever waits for the other.
bool Vst2ParamQueue::push(const Item& item)
{
    if (!cells)
        return false;
    size_t pos = writePos.load(std::memory_order_relaxed);
    for (;;) {
        Cell& cell = cells[pos & mask];
        const size_t sequence = cell.sequence.load(std::memory_order_acquire);
        const auto diff = static_cast<std::ptrdiff_t>(sequence) - static_cast<std::ptrdiff_t>(pos);
        if (diff == 0) {
            if (writePos.compare_exchange_weak(pos, pos + 1, std::memory_order_relaxed)) {
                cell.item = item;
                cell.sequence.store(pos + 1, std::memory_order_release);
                return true;
            }
        } else if (diff < 0) {
            return false;
        } else {
            pos = writePos.load(std::memory_order_relaxed);
        }
    }
}

bool Vst2ParamQueue::pop(Item& item)
{
    if (!cells)
        return false;
    size_t pos = readPos.load(std::memory_order_relaxed);
    for (;;) {
        Cell& cell = cells[pos & mask];
        const size_t sequence = cell.sequence.load(std::memory_order_acquire);
        const auto diff = static_cast<std::ptrdiff_t>(sequence) - static_cast<std::ptrdiff_t>(pos + 1);
        if (diff == 0) {
            if (readPos.compare_exchange_weak(pos, pos + 1, std::memory_order_relaxed)) {
                item = cell.item;
                cell.sequence.store(pos + mask + 1, std::memory_order_release);
                return true;
            }
        } else if (diff < 0) {
            return false;
        } else {
            pos = readPos.load(std::memory_order_relaxed);
        }
    }
}

bool Vst2ParamQueue::accept(int32 index, uint64 stamp)
{
    uint64& last = lastStamp[static_cast<size_t>(index)];
    if (last != 0 && !newer(stamp, last))
        return false;
    last = stamp;
    return true;
}

} // namespace Vst
} // namespace Steinberg
