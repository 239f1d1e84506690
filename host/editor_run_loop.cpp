#include "editor_run_loop.h"

#include <poll.h>

#include <algorithm>

namespace host {

using namespace Steinberg;

EditorRunLoop::~EditorRunLoop()
{
    for (auto& e : fdHandlers)
        e.handler->release();
    for (auto& t : timers)
        t.handler->release();
}

tresult PLUGIN_API EditorRunLoop::registerEventHandler(Linux::IEventHandler* handler, Linux::FileDescriptor fd)
{
    if (!handler || fd < 0)
        return kInvalidArgument;
    for (auto& e : fdHandlers)
        if (e.handler == handler)
            return kResultFalse;
    handler->addRef();
    fdHandlers.push_back({handler, fd});
    return kResultOk;
}

tresult PLUGIN_API EditorRunLoop::unregisterEventHandler(Linux::IEventHandler* handler)
{
    auto it = std::find_if(fdHandlers.begin(), fdHandlers.end(), [&](const FdEntry& e) { return e.handler == handler; });
    if (it == fdHandlers.end())
        return kResultFalse;
    Linux::IEventHandler* h = it->handler;
    fdHandlers.erase(it);
    h->release();
    return kResultOk;
}

tresult PLUGIN_API EditorRunLoop::registerTimer(Linux::ITimerHandler* handler, Linux::TimerInterval milliseconds)
{
    if (!handler || milliseconds == 0)
        return kInvalidArgument;
    for (auto& t : timers)
        if (t.handler == handler)
            return kResultFalse;
    handler->addRef();
    const std::chrono::milliseconds interval(static_cast<long>(milliseconds));
    timers.push_back({handler, interval, Clock::now() + interval});
    return kResultOk;
}

tresult PLUGIN_API EditorRunLoop::unregisterTimer(Linux::ITimerHandler* handler)
{
    auto it = std::find_if(timers.begin(), timers.end(), [&](const TimerEntry& t) { return t.handler == handler; });
    if (it == timers.end())
        return kResultFalse;
    Linux::ITimerHandler* h = it->handler;
    timers.erase(it);
    h->release();
    return kResultOk;
}

tresult PLUGIN_API EditorRunLoop::queryInterface(const TUID queried, void** obj)
{
    if (FUnknownPrivate::iidEqual(queried, FUnknown::iid) || FUnknownPrivate::iidEqual(queried, Linux::IRunLoop::iid)) {
        addRef();
        *obj = static_cast<Linux::IRunLoop*>(this);
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

uint32 PLUGIN_API EditorRunLoop::release()
{
    if (--refCount == 0) {
        delete this;
        return 0;
    }
    return refCount;
}

void EditorRunLoop::runOnce(std::chrono::milliseconds maxWait)
{
    auto now = Clock::now();
    Clock::duration wait = std::min<Clock::duration>(maxWait, kLongestWait);
    for (auto& t : timers)
        wait = std::min(wait, std::max(t.due - now, Clock::duration(0)));
    // Rounded up: a wait cut short wakes before the timer is due and then
    // polls with no timeout until it is.
    const auto timeout = std::chrono::ceil<std::chrono::milliseconds>(wait);

    std::vector<pollfd> fds;
    std::vector<Linux::IEventHandler*> owners;
    for (auto& e : fdHandlers) {
        fds.push_back({e.fd, POLLIN, 0});
        owners.push_back(e.handler);
    }
    ++rounds;
    poll(fds.data(), fds.size(), static_cast<int>(timeout.count()));

    // A handler may unregister others (or itself): call only those still registered.
    auto registeredFd = [this](Linux::IEventHandler* h) {
        return std::any_of(fdHandlers.begin(), fdHandlers.end(), [&](const FdEntry& e) { return e.handler == h; });
    };
    for (size_t i = 0; i < fds.size(); ++i) {
        if ((fds[i].revents & (POLLIN | POLLHUP | POLLERR)) && registeredFd(owners[i])) {
            Linux::IEventHandler* h = owners[i];
            h->addRef();
            h->onFDIsSet(fds[i].fd);
            h->release();
        }
    }

    now = Clock::now();
    std::vector<Linux::ITimerHandler*> due;
    for (auto& t : timers) {
        if (t.due <= now) {
            due.push_back(t.handler);
            t.due = now + t.interval;
        }
    }
    for (Linux::ITimerHandler* h : due) {
        const bool registered =
            std::any_of(timers.begin(), timers.end(), [&](const TimerEntry& t) { return t.handler == h; });
        if (!registered)
            continue;
        h->addRef();
        h->onTimer();
        h->release();
    }
}

void EditorRunLoop::runFor(std::chrono::milliseconds duration)
{
    quitRequested = false;
    const auto end = Clock::now() + duration;
    for (auto now = Clock::now(); !quitRequested && now < end; now = Clock::now())
        runOnce(std::chrono::ceil<std::chrono::milliseconds>(end - now));
}

bool EditorRunLoop::runUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout)
{
    quitRequested = false;
    const auto end = Clock::now() + timeout;
    while (!quitRequested) {
        if (done())
            return true;
        const auto now = Clock::now();
        if (now >= end)
            return false;
        // done() may turn true without an event of ours: look again now and then.
        runOnce(std::min(std::chrono::ceil<std::chrono::milliseconds>(end - now), std::chrono::milliseconds(50)));
    }
    return done();
}

} // namespace host
