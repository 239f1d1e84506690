// Who may use the processor and the wrapper's audio buffers right now: the
// audio thread for one block, or a main thread for a set-up change, a state
// load or a flush. The audio thread never waits: when a main thread holds
// the gate, its block is silence. A main thread waits at most one block.
#pragma once

#include <atomic>
#include <chrono>
#include <thread>

namespace Steinberg {
namespace Vst {

class Vst2AudioGate {
public:
    // Audio thread: false when a main thread holds the gate.
    bool enterAudio()
    {
        int expected = kFree;
        return state.compare_exchange_strong(expected, kAudio, std::memory_order_acquire, std::memory_order_relaxed);
    }
    void leaveAudio() { state.store(kFree, std::memory_order_release); }

    // Main threads: waits for the block in progress (or another main thread) to end.
    void lockMain()
    {
        for (int attempt = 0;; ++attempt) {
            int expected = kFree;
            if (state.compare_exchange_weak(expected, kMain, std::memory_order_acquire, std::memory_order_relaxed))
                return;
            if (attempt < 64)
                std::this_thread::yield();
            else
                std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
    }
    // Main threads: takes the gate only when that needs no waiting.
    bool tryLockMain()
    {
        int expected = kFree;
        return state.compare_exchange_strong(expected, kMain, std::memory_order_acquire, std::memory_order_relaxed);
    }
    void unlockMain() { state.store(kFree, std::memory_order_release); }

    // True while the audio thread is inside a block.
    bool audioInside() const { return state.load(std::memory_order_acquire) == kAudio; }

private:
    enum : int { kFree, kAudio, kMain };
    std::atomic<int> state{kFree};
};

// Holds the gate for a main thread for the length of a scope.
class Vst2MainGateLock {
public:
    explicit Vst2MainGateLock(Vst2AudioGate& g) : gate(g) { gate.lockMain(); }
    ~Vst2MainGateLock() { gate.unlockMain(); }
    Vst2MainGateLock(const Vst2MainGateLock&) = delete;
    Vst2MainGateLock& operator=(const Vst2MainGateLock&) = delete;

private:
    Vst2AudioGate& gate;
};

} // namespace Vst
} // namespace Steinberg
