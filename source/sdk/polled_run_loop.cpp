#include "sdk/polled_run_loop.h"

#include <poll.h>

#include <algorithm>
#include <chrono>

namespace Steinberg {
namespace Vst {

namespace {

uint64_t nowMs()
{
    using namespace std::chrono;
    return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

} // namespace

PolledRunLoop::~PolledRunLoop()
{
    clear();
}

void PolledRunLoop::clear()
{
    // Move out first: releasing a handler may call back into us.
    std::vector<FdEntry> oldHandlers;
    std::vector<TimerEntry> oldTimers;
    oldHandlers.swap(handlers);
    oldTimers.swap(timers);
}

bool PolledRunLoop::isRegistered(Linux::IEventHandler* handler, Linux::FileDescriptor fd) const
{
    return std::any_of(handlers.begin(), handlers.end(),
                       [&](const FdEntry& e) { return e.handler == handler && e.fd == fd; });
}

bool PolledRunLoop::isRegistered(Linux::ITimerHandler* handler) const
{
    return std::any_of(timers.begin(), timers.end(), [&](const TimerEntry& e) { return e.handler == handler; });
}

void PolledRunLoop::idle()
{
    // Callbacks may register or unregister: work on snapshots and check
    // that an entry still stands before calling it.
    if (!handlers.empty()) {
        std::vector<FdEntry> snapshot = handlers;
        std::vector<pollfd> fds(snapshot.size());
        for (size_t i = 0; i < snapshot.size(); ++i)
            fds[i] = {snapshot[i].fd, POLLIN, 0};
        if (poll(fds.data(), static_cast<nfds_t>(fds.size()), 0) > 0) {
            for (size_t i = 0; i < snapshot.size(); ++i) {
                if ((fds[i].revents & POLLIN) && isRegistered(snapshot[i].handler.get(), snapshot[i].fd))
                    snapshot[i].handler->onFDIsSet(snapshot[i].fd);
            }
        }
    }
    if (!timers.empty()) {
        const uint64_t now = nowMs();
        std::vector<TimerEntry> snapshot = timers;
        for (const TimerEntry& entry : snapshot) {
            if (now < entry.dueMs || !isRegistered(entry.handler.get()))
                continue;
            for (TimerEntry& live : timers)
                if (live.handler == entry.handler)
                    live.dueMs = now + live.intervalMs;
            entry.handler->onTimer();
        }
    }
}

void PolledRunLoop::descriptors(std::vector<int>& fds) const
{
    for (const FdEntry& entry : handlers)
        fds.push_back(entry.fd);
}

int64_t PolledRunLoop::msUntilDue() const
{
    if (timers.empty())
        return -1;
    const uint64_t now = nowMs();
    uint64_t due = timers.front().dueMs;
    for (const TimerEntry& entry : timers)
        due = std::min(due, entry.dueMs);
    return due > now ? static_cast<int64_t>(due - now) : 0;
}

tresult PLUGIN_API PolledRunLoop::registerEventHandler(Linux::IEventHandler* handler, Linux::FileDescriptor fd)
{
    if (!handler || fd < 0)
        return kInvalidArgument;
    if (isRegistered(handler, fd))
        return kResultTrue;
    handlers.push_back({handler, fd});
    return kResultTrue;
}

tresult PLUGIN_API PolledRunLoop::unregisterEventHandler(Linux::IEventHandler* handler)
{
    if (!handler)
        return kInvalidArgument;
    std::vector<FdEntry> removed;
    for (auto it = handlers.begin(); it != handlers.end();) {
        if (it->handler == handler) {
            removed.push_back(*it);
            it = handlers.erase(it);
        } else {
            ++it;
        }
    }
    return removed.empty() ? kResultFalse : kResultTrue;
}

tresult PLUGIN_API PolledRunLoop::registerTimer(Linux::ITimerHandler* handler, Linux::TimerInterval milliseconds)
{
    if (!handler)
        return kInvalidArgument;
    const uint64_t now = nowMs();
    for (TimerEntry& entry : timers) {
        if (entry.handler == handler) {
            entry.intervalMs = milliseconds;
            entry.dueMs = now + milliseconds;
            return kResultTrue;
        }
    }
    timers.push_back({handler, milliseconds, now + milliseconds});
    return kResultTrue;
}

tresult PLUGIN_API PolledRunLoop::unregisterTimer(Linux::ITimerHandler* handler)
{
    if (!handler)
        return kInvalidArgument;
    std::vector<TimerEntry> removed;
    for (auto it = timers.begin(); it != timers.end();) {
        if (it->handler == handler) {
            removed.push_back(*it);
            it = timers.erase(it);
        } else {
            ++it;
        }
    }
    return removed.empty() ? kResultFalse : kResultTrue;
}

tresult PLUGIN_API PolledRunLoop::queryInterface(const TUID _iid, void** obj)
{
    QUERY_INTERFACE(_iid, obj, FUnknown::iid, Linux::IRunLoop)
    QUERY_INTERFACE(_iid, obj, Linux::IRunLoop::iid, Linux::IRunLoop)
    *obj = nullptr;
    return kNoInterface;
}

} // namespace Vst
} // namespace Steinberg
