// The editor's own thread, for hosts that never send effEditIdle or stop
// sending it. It runs while the editor is open and serves it only when the
// host has not idled it for kHostIdleGrace; otherwise it sleeps and the
// host's idle calls drive the editor as before. Whichever thread serves
// holds the wrapper's controller lock, so the editor, the controller and the
// X connection meet one thread at a time.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>

#include "sdk/vst2_run_loop.h"

namespace Steinberg {
namespace Vst {

class Vst2EditorDriver {
public:
    // Longer than any host that idles leaves between two calls; short
    // enough that an editor nobody idles draws at once.
    static constexpr std::chrono::milliseconds kHostIdleGrace{150};

    Vst2EditorDriver() = default;
    Vst2EditorDriver(const Vst2EditorDriver&) = delete;
    Vst2EditorDriver& operator=(const Vst2EditorDriver&) = delete;
    ~Vst2EditorDriver();

    // The caller holds lock. serve runs on the driver's thread with lock
    // held, whenever the run loop has work and the host is not idling.
    bool start(std::recursive_mutex& lock, Vst2RunLoop& loop, std::function<void()> serve);
    // The caller holds lock. Waits for the thread to end, unless the caller
    // is that thread (a host closing the editor from one of its callbacks):
    // it then ends when serve returns, and the next start waits for it.
    void stop();
    // The caller holds lock: the host idled the editor just now.
    void hostIdled() { lastHostIdle = std::chrono::steady_clock::now(); }
    bool isDriverThread() const { return thread.joinable() && std::this_thread::get_id() == thread.get_id(); }

private:
    void run();
    void wake();
    // Waits for the wake descriptor, fds or the timeout; returns false when stopping.
    bool wait(const std::vector<int>& fds, int timeoutMs);

    std::recursive_mutex* lock = nullptr;
    Vst2RunLoop* loop = nullptr;
    std::function<void()> serve;
    std::thread thread;
    std::atomic<bool> stopping{false};
    int wakeFd = -1;
    // Under lock.
    std::chrono::steady_clock::time_point lastHostIdle;
};

} // namespace Vst
} // namespace Steinberg
