// A run loop for editors whose host has none of its own (VST 2 hosts, VST 3
// hosts whose frame offers none): collects the editor's file descriptor
// handlers and timers and serves them when its owner calls idle (a host's
// idle call, or a RunLoopThread).
#pragma once

#include <cstdint>
#include <vector>

#include <pluginterfaces/base/smartpointer.h>
#include <pluginterfaces/gui/iplugview.h>

namespace Steinberg {
namespace Vst {

class PolledRunLoop : public Linux::IRunLoop {
public:
    ~PolledRunLoop();

    // Never blocks: polls the descriptors once and fires the timers that are due.
    void idle();
    // Drops every handler and timer (after the editor is gone).
    void clear();
    bool empty() const { return handlers.empty() && timers.empty(); }
    // What a thread that waits for the editor's work waits on: the
    // registered descriptors, and the milliseconds until a timer is due
    // (-1 without timers).
    void descriptors(std::vector<int>& fds) const;
    int64_t msUntilDue() const;

    tresult PLUGIN_API registerEventHandler(Linux::IEventHandler* handler, Linux::FileDescriptor fd) SMTG_OVERRIDE;
    tresult PLUGIN_API unregisterEventHandler(Linux::IEventHandler* handler) SMTG_OVERRIDE;
    tresult PLUGIN_API registerTimer(Linux::ITimerHandler* handler, Linux::TimerInterval milliseconds) SMTG_OVERRIDE;
    tresult PLUGIN_API unregisterTimer(Linux::ITimerHandler* handler) SMTG_OVERRIDE;

    // Lives inside its owner: reference counting is a formality.
    tresult PLUGIN_API queryInterface(const TUID _iid, void** obj) SMTG_OVERRIDE;
    uint32 PLUGIN_API addRef() SMTG_OVERRIDE { return 1; }
    uint32 PLUGIN_API release() SMTG_OVERRIDE { return 1; }

private:
    struct FdEntry {
        IPtr<Linux::IEventHandler> handler;
        Linux::FileDescriptor fd;
    };
    struct TimerEntry {
        IPtr<Linux::ITimerHandler> handler;
        uint64_t intervalMs;
        uint64_t dueMs;
    };

    bool isRegistered(Linux::IEventHandler* handler, Linux::FileDescriptor fd) const;
    bool isRegistered(Linux::ITimerHandler* handler) const;

    std::vector<FdEntry> handlers;
    std::vector<TimerEntry> timers;
};

} // namespace Vst
} // namespace Steinberg
