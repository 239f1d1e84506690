// An editor's own thread, for hosts that do not serve its run loop: a VST 2
// host that never sends effEditIdle or stops sending it, a VST 3 host whose
// frame offers no run loop. It runs while the editor is open and serves the
// loop only when the host has not for kHostIdleGrace (hostServed tells it
// when the host did); otherwise it sleeps. Whichever thread serves holds the
// owner's lock, so the editor, the controller and the X connection meet one
// thread at a time. Stopping never waits for the lock: the thread only ever
// tries it.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>

#include "sdk/polled_run_loop.h"

namespace Steinberg {
namespace Vst {

class RunLoopThread {
public:
    // Longer than any host that idles leaves between two calls; short
    // enough that an editor nobody idles draws at once.
    static constexpr std::chrono::milliseconds kHostIdleGrace{150};

    RunLoopThread() = default;
    RunLoopThread(const RunLoopThread&) = delete;
    RunLoopThread& operator=(const RunLoopThread&) = delete;
    ~RunLoopThread();

    // The caller holds lock. serve runs on this thread with lock held,
    // whenever the run loop has work and the host is not serving it; it
    // should end with loop.idle(). hostMayServe false: serve at once.
    bool start(std::recursive_mutex& lock, PolledRunLoop& loop, std::function<void()> serve,
               bool hostMayServe = true);
    // The caller holds lock. Waits for the thread to end, unless the caller
    // is that thread (a host closing the editor from one of its callbacks):
    // it then ends when serve returns, and the next start waits for it.
    void stop();
    // The caller holds lock: the host served the loop just now.
    void hostServed() { lastHostIdle = std::chrono::steady_clock::now(); }
    bool isOwnThread() const { return thread.joinable() && std::this_thread::get_id() == thread.get_id(); }
    std::thread::id id() const { return thread.get_id(); }

private:
    void run();
    void wake();
    // Waits for the wake descriptor, fds or the timeout; returns false when stopping.
    bool wait(const std::vector<int>& fds, int timeoutMs);

    std::recursive_mutex* lock = nullptr;
    PolledRunLoop* loop = nullptr;
    std::function<void()> serve;
    std::thread thread;
    std::atomic<bool> stopping{false};
    int wakeFd = -1;
    // Under lock.
    std::chrono::steady_clock::time_point lastHostIdle;
};

} // namespace Vst
} // namespace Steinberg
