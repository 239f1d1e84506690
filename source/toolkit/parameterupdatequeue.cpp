#include "toolkit/parameterupdatequeue.h"

namespace VSTGUI {

ParameterUpdateQueue::ParameterUpdateQueue(size_t slotCount)
    : count(slotCount), slots(new Slot[slotCount]), ring(new std::atomic<uint32_t>[slotCount])
{
    for (size_t i = 0; i < count; ++i)
        ring[i].store(0, std::memory_order_relaxed);
}

void ParameterUpdateQueue::post(size_t slot, double value)
{
    if (slot >= count)
        return;
    Slot& s = slots[slot];
    s.value.store(value, std::memory_order_release);
    if (s.pending.exchange(true, std::memory_order_acq_rel))
        return;
    const uint64_t position = writePosition.fetch_add(1, std::memory_order_relaxed);
    ring[position % count].store(static_cast<uint32_t>(slot + 1), std::memory_order_release);
}

} // namespace VSTGUI
