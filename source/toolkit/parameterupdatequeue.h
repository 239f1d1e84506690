// Parameter values that reach the controller on other threads, handed to
// the editor's thread: any thread posts, only the editor's thread drains.
// Lock-free and allocation-free after construction; a parameter posted
// again before the drain keeps only its latest value.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace VSTGUI {

class ParameterUpdateQueue {
public:
    explicit ParameterUpdateQueue(size_t slotCount);

    size_t getSlotCount() const { return count; }
    // Any thread; a slot out of range is ignored.
    void post(size_t slot, double value);
    // The editor's thread: calls apply(slot, value) for each slot posted
    // since the last drain, with its latest value; what is posted meanwhile
    // comes now or with the next drain.
    template <typename Apply>
    void drain(Apply&& apply);

private:
    struct Slot {
        std::atomic<double> value{0.0};
        std::atomic<bool> pending{false};
    };

    size_t count;
    std::unique_ptr<Slot[]> slots;
    // Slot index + 1 per position, 0 while free. A slot sits in the ring at
    // most once while pending, so it never holds more than count entries.
    std::unique_ptr<std::atomic<uint32_t>[]> ring;
    std::atomic<uint64_t> writePosition{0};
    uint64_t readPosition = 0;
};

template <typename Apply>
void ParameterUpdateQueue::drain(Apply&& apply)
{
    if (count == 0)
        return;
    // At most one round, so a thread that never stops posting cannot keep
    // the editor's thread here.
    for (size_t n = 0; n < count; ++n) {
        std::atomic<uint32_t>& cell = ring[readPosition % count];
        const uint32_t entry = cell.load(std::memory_order_acquire);
        // A producer that reserved this place has not written it yet: the
        // rest waits for the next drain.
        if (entry == 0)
            return;
        cell.store(0, std::memory_order_relaxed);
        ++readPosition;
        Slot& slot = slots[entry - 1];
        // Cleared before the value is read, so a later post queues again.
        slot.pending.exchange(false, std::memory_order_acq_rel);
        apply(static_cast<size_t>(entry - 1), slot.value.load(std::memory_order_acquire));
    }
}

} // namespace VSTGUI
