// Glue between toolkit objects and the host's Linux run loop: handler objects
// the host may keep referencing after unregistration, which then do nothing.
#pragma once

#include <functional>

#include "pluginterfaces/base/funknown.h"
#include "pluginterfaces/gui/iplugview.h"

namespace VSTGUI {
namespace X11 {

class RunLoopHandler : public Steinberg::Linux::IEventHandler, public Steinberg::Linux::ITimerHandler {
public:
    explicit RunLoopHandler(std::function<void()> callback);
    virtual ~RunLoopHandler() = default;

    // After this the handler ignores every call.
    void disarm() { callback = nullptr; }

    void PLUGIN_API onFDIsSet(Steinberg::Linux::FileDescriptor fd) override;
    void PLUGIN_API onTimer() override;

    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override;
    Steinberg::uint32 PLUGIN_API release() override;

private:
    std::function<void()> callback;
    Steinberg::int32 refCount = 1;
};

// One registration (fd handler or timer) with a host run loop; unregisters
// and disarms when stopped or destroyed.
class RunLoopRegistration {
public:
    RunLoopRegistration() = default;
    RunLoopRegistration(const RunLoopRegistration&) = delete;
    RunLoopRegistration& operator=(const RunLoopRegistration&) = delete;
    ~RunLoopRegistration() { stop(); }

    bool startTimer(Steinberg::Linux::IRunLoop* loop, Steinberg::uint64 ms, std::function<void()> cb);
    bool startFd(Steinberg::Linux::IRunLoop* loop, int fd, std::function<void()> cb);
    void stop();
    bool isActive() const { return handler != nullptr; }

private:
    Steinberg::Linux::IRunLoop* runLoop = nullptr;
    RunLoopHandler* handler = nullptr;
    bool isTimer = false;
};

// The host run loop that frames opened from now on register with. The
// editor sets it around opening its frame.
void setCurrentRunLoop(Steinberg::Linux::IRunLoop* loop);
Steinberg::Linux::IRunLoop* getCurrentRunLoop();

} // namespace X11
} // namespace VSTGUI
