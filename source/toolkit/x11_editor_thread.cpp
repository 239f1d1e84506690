#include "toolkit/x11_editor_thread.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

namespace VSTGUI {
namespace X11 {

using namespace Steinberg;

namespace {

uint64_t nowMs()
{
    using namespace std::chrono;
    return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// A descriptor that stays readable (a broken connection) must not keep a core busy.
constexpr int kMinGapMs = 4;
constexpr int kLockRetryMs = 2;
constexpr int kMaxWaitMs = 100;

} // namespace

EditorThread::~EditorThread()
{
    stop();
    if (thread.joinable()) {
        if (std::this_thread::get_id() == thread.get_id())
            thread.detach(); // destroyed from one of its own callbacks
        else
            thread.join();
    }
    if (wakeFd >= 0)
        close(wakeFd);
}

bool EditorThread::start(std::recursive_mutex& l)
{
    // One that was stopped from its own callback ends on its own.
    if (thread.joinable())
        thread.join();
    if (wakeFd < 0)
        wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wakeFd < 0)
        return false;
    lock = &l;
    stopping.store(false);
    try {
        thread = std::thread([this] { run(); });
    } catch (...) {
        return false;
    }
    return true;
}

void EditorThread::stop()
{
    if (!thread.joinable())
        return;
    stopping.store(true);
    eventfd_write(wakeFd, 1);
    // From one of its own callbacks (a host removing the view in an edit)
    // it ends when the callback returns; start or the destructor joins it.
    if (std::this_thread::get_id() != thread.get_id())
        thread.join();
}

void EditorThread::run()
{
    std::vector<int> fds;
    std::vector<pollfd> polled;
    std::vector<int> ready;
    int timeoutMs = 0;
    while (!stopping.load()) {
        polled.assign(1, {wakeFd, POLLIN, 0});
        for (int fd : fds)
            polled.push_back({fd, POLLIN, 0});
        poll(polled.data(), static_cast<nfds_t>(polled.size()), timeoutMs);
        if (polled[0].revents & POLLIN) {
            eventfd_t value;
            eventfd_read(wakeFd, &value);
        }
        if (stopping.load())
            break;
        std::unique_lock<std::recursive_mutex> held(*lock, std::try_to_lock);
        if (!held.owns_lock()) {
            timeoutMs = kLockRetryMs;
            continue;
        }
        if (stopping.load())
            break;
        ready.clear();
        for (size_t i = 1; i < polled.size(); ++i)
            if (polled[i].revents & (POLLIN | POLLHUP | POLLERR))
                ready.push_back(polled[i].fd);
        serve(ready);
        fds.clear();
        for (const FdEntry& e : handlers)
            fds.push_back(e.fd);
        int64_t due = kMaxWaitMs;
        const uint64_t now = nowMs();
        for (const TimerEntry& e : timers)
            due = std::min<int64_t>(due, e.dueMs > now ? static_cast<int64_t>(e.dueMs - now) : 0);
        held.unlock();
        timeoutMs = static_cast<int>(due);
        if (timeoutMs > 0) {
            const int pause = std::min(timeoutMs, kMinGapMs);
            pollfd wake = {wakeFd, POLLIN, 0};
            poll(&wake, 1, pause);
            timeoutMs -= pause;
        }
    }
}

void EditorThread::serve(const std::vector<int>& readyFds)
{
    // Callbacks may register or unregister: work on snapshots and check
    // that an entry still stands before calling it.
    const std::vector<FdEntry> fdSnapshot = handlers;
    for (const FdEntry& entry : fdSnapshot) {
        if (std::find(readyFds.begin(), readyFds.end(), entry.fd) == readyFds.end())
            continue;
        const bool standing = std::any_of(handlers.begin(), handlers.end(), [&](const FdEntry& e) {
            return e.handler == entry.handler && e.fd == entry.fd;
        });
        if (standing)
            entry.handler->onFDIsSet(entry.fd);
    }
    const uint64_t now = nowMs();
    const std::vector<TimerEntry> timerSnapshot = timers;
    for (const TimerEntry& entry : timerSnapshot) {
        if (now < entry.dueMs)
            continue;
        bool standing = false;
        for (TimerEntry& live : timers) {
            if (live.handler == entry.handler) {
                live.dueMs = now + live.intervalMs;
                standing = true;
            }
        }
        if (standing)
            entry.handler->onTimer();
    }
}

tresult PLUGIN_API EditorThread::registerEventHandler(Linux::IEventHandler* handler, Linux::FileDescriptor fd)
{
    if (!handler || fd < 0)
        return kInvalidArgument;
    for (const FdEntry& e : handlers)
        if (e.handler == handler && e.fd == fd)
            return kResultTrue;
    handlers.push_back({handler, fd});
    return kResultTrue;
}

tresult PLUGIN_API EditorThread::unregisterEventHandler(Linux::IEventHandler* handler)
{
    if (!handler)
        return kInvalidArgument;
    // Released after the list is consistent: a release may call back.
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

tresult PLUGIN_API EditorThread::registerTimer(Linux::ITimerHandler* handler, Linux::TimerInterval milliseconds)
{
    if (!handler)
        return kInvalidArgument;
    const uint64_t now = nowMs();
    for (TimerEntry& e : timers) {
        if (e.handler == handler) {
            e.intervalMs = milliseconds;
            e.dueMs = now + milliseconds;
            return kResultTrue;
        }
    }
    timers.push_back({handler, milliseconds, now + milliseconds});
    return kResultTrue;
}

tresult PLUGIN_API EditorThread::unregisterTimer(Linux::ITimerHandler* handler)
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

tresult PLUGIN_API EditorThread::queryInterface(const TUID iid, void** obj)
{
    if (FUnknownPrivate::iidEqual(iid, FUnknown::iid) || FUnknownPrivate::iidEqual(iid, Linux::IRunLoop::iid)) {
        *obj = static_cast<Linux::IRunLoop*>(this);
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

} // namespace X11
} // namespace VSTGUI
