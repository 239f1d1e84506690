// The latest value of every parameter from any source (host, editor,
// processor), readable from any thread, with what the main thread still owes
// the controller and the host. Never locks or allocates after setSize.
#pragma once

#include <atomic>
#include <memory>

#include <pluginterfaces/base/ftypes.h>

namespace Steinberg {
namespace Vst {

class Vst2ParamMirror {
public:
    // Allocates; call before any thread uses the mirror.
    void setSize(int32 count)
    {
        size = count > 0 ? count : 0;
        slots.reset(size > 0 ? new Slot[static_cast<size_t>(size)] : nullptr);
    }

    int32 getSize() const { return size; }

    float load(int32 index) const
    {
        return valid(index) ? slots[index].value.load(std::memory_order_acquire) : 0.f;
    }

    // A value the controller already has (an edit in the editor, a state it loaded).
    void store(int32 index, float value)
    {
        if (valid(index))
            slots[index].value.store(value, std::memory_order_release);
    }

    // A host value: the controller learns it on the main thread.
    void fromHost(int32 index, float value)
    {
        if (!valid(index))
            return;
        slots[index].value.store(value, std::memory_order_release);
        slots[index].forController.store(true, std::memory_order_release);
    }

    // A change the processor made: the controller and the host learn it.
    void fromProcessor(int32 index, float value)
    {
        if (!valid(index))
            return;
        slots[index].value.store(value, std::memory_order_release);
        slots[index].forController.store(true, std::memory_order_release);
        slots[index].forHost.store(true, std::memory_order_release);
    }

    // The main thread: true with the latest value when the controller or the host is owed one.
    bool takeForController(int32 index, float& value) { return take(index, &Slot::forController, value); }
    bool takeForHost(int32 index, float& value) { return take(index, &Slot::forHost, value); }

    // Whatever is owed belongs to a state being replaced.
    void forgetOwed()
    {
        for (int32 i = 0; i < size; ++i) {
            slots[i].forController.store(false, std::memory_order_relaxed);
            slots[i].forHost.store(false, std::memory_order_relaxed);
        }
    }

private:
    struct Slot {
        std::atomic<float> value{0.f};
        std::atomic<bool> forController{false};
        std::atomic<bool> forHost{false};
    };

    bool valid(int32 index) const { return index >= 0 && index < size; }
    bool take(int32 index, std::atomic<bool> Slot::*flag, float& value)
    {
        if (!valid(index) || !(slots[index].*flag).exchange(false, std::memory_order_acq_rel))
            return false;
        value = slots[index].value.load(std::memory_order_acquire);
        return true;
    }

    std::unique_ptr<Slot[]> slots;
    int32 size = 0;
};

} // namespace Vst
} // namespace Steinberg
