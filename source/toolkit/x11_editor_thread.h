// The run loop of an editor whose host offers none: a thread of the
// editor's own waits for the registered descriptors and timers and serves
// them while holding the editor's lock, the lock the host's calls into the
// view and the controller take too. Stopping it never waits for the lock:
// the thread only ever tries it.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "pluginterfaces/base/smartpointer.h"
#include "pluginterfaces/gui/iplugview.h"

namespace VSTGUI {
namespace X11 {

class EditorThread : public Steinberg::Linux::IRunLoop {
public:
    EditorThread() = default;
    EditorThread(const EditorThread&) = delete;
    EditorThread& operator=(const EditorThread&) = delete;
    virtual ~EditorThread();

    // The caller holds lock, and keeps it until the editor is ready to be served.
    bool start(std::recursive_mutex& lock);
    // The caller holds lock; returns when the thread has ended (unless the
    // caller is that thread). Handlers and timers stay registered until they
    // unregister.
    void stop();
    std::thread::id id() const { return thread.get_id(); }

    Steinberg::tresult PLUGIN_API registerEventHandler(Steinberg::Linux::IEventHandler* handler,
                                                       Steinberg::Linux::FileDescriptor fd) override;
    Steinberg::tresult PLUGIN_API unregisterEventHandler(Steinberg::Linux::IEventHandler* handler) override;
    Steinberg::tresult PLUGIN_API registerTimer(Steinberg::Linux::ITimerHandler* handler,
                                                Steinberg::Linux::TimerInterval milliseconds) override;
    Steinberg::tresult PLUGIN_API unregisterTimer(Steinberg::Linux::ITimerHandler* handler) override;

    // Lives inside its editor: reference counting is a formality.
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

private:
    struct FdEntry {
        Steinberg::IPtr<Steinberg::Linux::IEventHandler> handler;
        int fd;
    };
    struct TimerEntry {
        Steinberg::IPtr<Steinberg::Linux::ITimerHandler> handler;
        uint64_t intervalMs;
        uint64_t dueMs;
    };

    void run();
    // Under the lock: the ready descriptors' handlers and the due timers.
    void serve(const std::vector<int>& readyFds);

    std::recursive_mutex* lock = nullptr;
    std::thread thread;
    std::atomic<bool> stopping{false};
    int wakeFd = -1;
    // Under the lock.
    std::vector<FdEntry> handlers;
    std::vector<TimerEntry> timers;
};

} // namespace X11
} // namespace VSTGUI
