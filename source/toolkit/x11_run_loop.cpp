#include "toolkit/x11_run_loop.h"

namespace VSTGUI {
namespace X11 {

using namespace Steinberg;

RunLoopHandler::RunLoopHandler(std::function<void()> cb) : callback(std::move(cb)) {}

void PLUGIN_API RunLoopHandler::onFDIsSet(Linux::FileDescriptor)
{
    if (callback)
        callback();
}

void PLUGIN_API RunLoopHandler::onTimer()
{
    if (callback)
        callback();
}

tresult PLUGIN_API RunLoopHandler::queryInterface(const TUID iid, void** obj)
{
    if (FUnknownPrivate::iidEqual(iid, FUnknown::iid) || FUnknownPrivate::iidEqual(iid, Linux::IEventHandler::iid)) {
        addRef();
        *obj = static_cast<Linux::IEventHandler*>(this);
        return kResultOk;
    }
    if (FUnknownPrivate::iidEqual(iid, Linux::ITimerHandler::iid)) {
        addRef();
        *obj = static_cast<Linux::ITimerHandler*>(this);
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

uint32 PLUGIN_API RunLoopHandler::addRef() { return static_cast<uint32>(++refCount); }

uint32 PLUGIN_API RunLoopHandler::release()
{
    if (--refCount == 0) {
        delete this;
        return 0;
    }
    return static_cast<uint32>(refCount);
}

bool RunLoopRegistration::startTimer(Linux::IRunLoop* loop, uint64 ms, std::function<void()> cb)
{
    stop();
    if (!loop)
        return false;
    auto* h = new RunLoopHandler(std::move(cb));
    if (loop->registerTimer(h, ms) != kResultOk) {
        h->disarm();
        h->release();
        return false;
    }
    loop->addRef();
    runLoop = loop;
    handler = h;
    isTimer = true;
    return true;
}

bool RunLoopRegistration::startFd(Linux::IRunLoop* loop, int fd, std::function<void()> cb)
{
    stop();
    if (!loop || fd < 0)
        return false;
    auto* h = new RunLoopHandler(std::move(cb));
    if (loop->registerEventHandler(h, fd) != kResultOk) {
        h->disarm();
        h->release();
        return false;
    }
    loop->addRef();
    runLoop = loop;
    handler = h;
    isTimer = false;
    return true;
}

void RunLoopRegistration::stop()
{
    if (!handler)
        return;
    handler->disarm();
    if (isTimer)
        runLoop->unregisterTimer(handler);
    else
        runLoop->unregisterEventHandler(handler);
    handler->release();
    runLoop->release();
    handler = nullptr;
    runLoop = nullptr;
}

namespace {
Linux::IRunLoop* currentRunLoop = nullptr;
}

void setCurrentRunLoop(Linux::IRunLoop* loop) { currentRunLoop = loop; }
Linux::IRunLoop* getCurrentRunLoop() { return currentRunLoop; }

} // namespace X11
} // namespace VSTGUI
