// Wait-free hand-over of a record from one writer thread to one reader
// thread: the writer fills its slot and publishes it, the reader fetches the
// newest published slot. Neither side ever waits for the other; a record
// published twice before a fetch is replaced by the newer one.
#pragma once

#include <atomic>
#include <cstdint>

namespace Steinberg {
namespace HelloWorld {

template <typename T>
class TripleBuffer {
public:
    // Writer side.
    T& writeSlot() { return slots_[back_]; }
    void publish() { back_ = middle_.exchange(static_cast<uint8_t>(back_ | kFresh), std::memory_order_acq_rel) & kIndex; }

    // Reader side: true when a newer record was taken over.
    bool fetch()
    {
        if (!(middle_.load(std::memory_order_relaxed) & kFresh))
            return false;
        front_ = middle_.exchange(front_, std::memory_order_acq_rel) & kIndex;
        return true;
    }
    const T& readSlot() const { return slots_[front_]; }

private:
    static constexpr uint8_t kFresh = 4;
    static constexpr uint8_t kIndex = 3;

    T slots_[3] = {};
    uint8_t back_ = 0;
    uint8_t front_ = 1;
    std::atomic<uint8_t> middle_{2};
};

} // namespace HelloWorld
} // namespace Steinberg
