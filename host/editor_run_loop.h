// A host-side Linux run loop for plug-in editors: polls the registered file
// descriptors and fires the registered timers, on the calling thread.
#pragma once

#include <chrono>
#include <functional>
#include <vector>

#include <pluginterfaces/gui/iplugview.h>

namespace host {

class EditorRunLoop : public Steinberg::Linux::IRunLoop {
public:
    EditorRunLoop() = default;
    virtual ~EditorRunLoop();

    Steinberg::tresult PLUGIN_API registerEventHandler(Steinberg::Linux::IEventHandler* handler,
                                                       Steinberg::Linux::FileDescriptor fd) override;
    Steinberg::tresult PLUGIN_API unregisterEventHandler(Steinberg::Linux::IEventHandler* handler) override;
    Steinberg::tresult PLUGIN_API registerTimer(Steinberg::Linux::ITimerHandler* handler,
                                                Steinberg::Linux::TimerInterval milliseconds) override;
    Steinberg::tresult PLUGIN_API unregisterTimer(Steinberg::Linux::ITimerHandler* handler) override;

    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override { return ++refCount; }
    Steinberg::uint32 PLUGIN_API release() override;

    // Serves handlers and timers for the given time, sleeping in between.
    void runFor(std::chrono::milliseconds duration);
    // Serves until done() holds or the time is up; true when done() held.
    bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout);
    // One round: waits at most maxWait for a descriptor or the next timer.
    void runOnce(std::chrono::milliseconds maxWait);
    // Stops runFor / runUntil at the end of the current round.
    void quit() { quitRequested = true; }
    bool quitting() const { return quitRequested; }

    size_t eventHandlerCount() const { return fdHandlers.size(); }
    // Rounds served so far: each one waits in poll once.
    size_t roundCount() const { return rounds; }
    size_t timerCount() const { return timers.size(); }

private:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::minutes kLongestWait{1};
    struct FdEntry {
        Steinberg::Linux::IEventHandler* handler;
        int fd;
    };
    struct TimerEntry {
        Steinberg::Linux::ITimerHandler* handler;
        std::chrono::milliseconds interval;
        Clock::time_point due;
    };

    std::vector<FdEntry> fdHandlers;
    std::vector<TimerEntry> timers;
    Steinberg::uint32 refCount = 1;
    bool quitRequested = false;
    size_t rounds = 0;
};

} // namespace host
