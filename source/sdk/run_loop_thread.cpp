#include "sdk/run_loop_thread.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

namespace Steinberg {
namespace Vst {

namespace {

// Between two services at least this long: a descriptor that stays readable
// (a broken connection) must not keep a core busy.
constexpr int kMinGapMs = 4;
// While the host holds the lock for a long call.
constexpr int kLockRetryMs = 2;
// Without timers the descriptors alone wake the thread; look now and then anyway.
constexpr int kMaxWaitMs = 100;

int msUntil(std::chrono::steady_clock::time_point when)
{
    using namespace std::chrono;
    const auto left = duration_cast<milliseconds>(when - steady_clock::now()).count();
    return static_cast<int>(std::max<long long>(left, 1));
}

} // namespace

RunLoopThread::~RunLoopThread()
{
    stop();
    // Only a host that destroys the plug-in from inside the editor's own
    // callbacks gets here with the thread still running.
    if (thread.joinable())
        thread.detach();
}

bool RunLoopThread::start(std::recursive_mutex& l, PolledRunLoop& runLoop, std::function<void()> s, bool hostMayServe)
{
    stop();
    if (thread.joinable())
        thread.join();
    if (wakeFd < 0)
        wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wakeFd < 0)
        return false;
    lock = &l;
    loop = &runLoop;
    serve = std::move(s);
    stopping.store(false);
    // A host that may serve gets the grace to begin; otherwise serve at once.
    lastHostIdle = std::chrono::steady_clock::now() - (hostMayServe ? std::chrono::milliseconds(0) : kHostIdleGrace);
    try {
        thread = std::thread([this] { run(); });
    } catch (...) {
        return false;
    }
    return true;
}

void RunLoopThread::stop()
{
    if (thread.joinable()) {
        stopping.store(true);
        wake();
        if (!isOwnThread())
            thread.join();
    }
    if (!thread.joinable() && wakeFd >= 0) {
        close(wakeFd);
        wakeFd = -1;
    }
}

void RunLoopThread::wake()
{
    if (wakeFd >= 0) {
        const eventfd_t one = 1;
        eventfd_write(wakeFd, one);
    }
}

bool RunLoopThread::wait(const std::vector<int>& fds, int timeoutMs)
{
    std::vector<pollfd> polled;
    polled.reserve(fds.size() + 1);
    polled.push_back({wakeFd, POLLIN, 0});
    for (int fd : fds)
        polled.push_back({fd, POLLIN, 0});
    poll(polled.data(), static_cast<nfds_t>(polled.size()), timeoutMs);
    if (polled[0].revents & POLLIN) {
        eventfd_t value;
        eventfd_read(wakeFd, &value);
    }
    return !stopping.load();
}

void RunLoopThread::run()
{
    std::vector<int> fds;
    int timeoutMs = 0;
    while (wait(fds, timeoutMs)) {
        fds.clear();
        // Never blocks on the lock: the host may hold it to stop this thread.
        std::unique_lock<std::recursive_mutex> held(*lock, std::try_to_lock);
        if (!held.owns_lock()) {
            timeoutMs = kLockRetryMs;
            continue;
        }
        if (stopping.load())
            break;
        const auto hostIdleEnds = lastHostIdle + kHostIdleGrace;
        if (std::chrono::steady_clock::now() < hostIdleEnds) {
            timeoutMs = msUntil(hostIdleEnds);
            continue;
        }
        serve();
        if (stopping.load())
            break;
        loop->descriptors(fds);
        const int64_t due = loop->msUntilDue();
        timeoutMs = static_cast<int>(due < 0 ? kMaxWaitMs : std::min<int64_t>(due, kMaxWaitMs));
        held.unlock();
        // The descriptors wake the next wait; a pause first keeps it from spinning.
        if (timeoutMs > 0 && !wait({}, std::min(timeoutMs, kMinGapMs)))
            break;
        timeoutMs = std::max(timeoutMs - kMinGapMs, 0);
    }
}

} // namespace Vst
} // namespace Steinberg
