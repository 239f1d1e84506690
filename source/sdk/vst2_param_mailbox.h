// The latest value of every parameter index, handed from one thread to another
// without locks: a later post overwrites an unread one, which is all a
// parameter needs.
#pragma once

#include <atomic>
#include <memory>

#include <pluginterfaces/base/ftypes.h>

namespace Steinberg {
namespace Vst {

class Vst2ParamMailbox {
public:
    // Allocates; call before either side uses the mailbox.
    void setSize(int32 count)
    {
        size = count > 0 ? count : 0;
        slots.reset(size > 0 ? new Slot[static_cast<size_t>(size)] : nullptr);
    }

    int32 getSize() const { return size; }

    void post(int32 index, float value)
    {
        if (index < 0 || index >= size)
            return;
        slots[index].value.store(value, std::memory_order_relaxed);
        slots[index].pending.store(true, std::memory_order_release);
    }

    // True with the latest value when one was posted since the last take.
    bool take(int32 index, float& value)
    {
        if (index < 0 || index >= size)
            return false;
        if (!slots[index].pending.exchange(false, std::memory_order_acquire))
            return false;
        value = slots[index].value.load(std::memory_order_relaxed);
        return true;
    }

    void discard()
    {
        for (int32 i = 0; i < size; ++i)
            slots[i].pending.store(false, std::memory_order_relaxed);
    }

private:
    struct Slot {
        std::atomic<float> value{0.f};
        std::atomic<bool> pending{false};
    };
    std::unique_ptr<Slot[]> slots;
    int32 size = 0;
};

} // namespace Vst
} // namespace Steinberg
