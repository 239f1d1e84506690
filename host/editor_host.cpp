#include "editor_host.h"

namespace host {

using namespace Steinberg;

EditorPlugFrame::EditorPlugFrame(EditorRunLoop* l) : loop(l)
{
    if (loop)
        loop->addRef();
}

EditorPlugFrame::~EditorPlugFrame()
{
    if (loop)
        loop->release();
}

tresult PLUGIN_API EditorPlugFrame::resizeView(IPlugView* view, ViewRect* newSize)
{
    if (!view || !newSize)
        return kInvalidArgument;
    resizeRequests.push_back(*newSize);
    if (onResize)
        onResize(*newSize);
    return view->onSize(newSize);
}

tresult PLUGIN_API EditorPlugFrame::queryInterface(const TUID queried, void** obj)
{
    if (FUnknownPrivate::iidEqual(queried, FUnknown::iid) || FUnknownPrivate::iidEqual(queried, IPlugFrame::iid)) {
        addRef();
        *obj = static_cast<IPlugFrame*>(this);
        return kResultOk;
    }
    if (offersRunLoop && loop && FUnknownPrivate::iidEqual(queried, Linux::IRunLoop::iid))
        return loop->queryInterface(queried, obj);
    *obj = nullptr;
    return kNoInterface;
}

uint32 PLUGIN_API EditorPlugFrame::release()
{
    if (--refCount == 0) {
        delete this;
        return 0;
    }
    return refCount;
}

void RecordingComponentHandler::record(EditEvent e)
{
    events.push_back(e);
    if (onEvent)
        onEvent(e);
}

tresult PLUGIN_API RecordingComponentHandler::beginEdit(Vst::ParamID id)
{
    record({EditEvent::kBegin, id, 0});
    return kResultOk;
}

tresult PLUGIN_API RecordingComponentHandler::performEdit(Vst::ParamID id, Vst::ParamValue value)
{
    record({EditEvent::kPerform, id, value});
    return kResultOk;
}

tresult PLUGIN_API RecordingComponentHandler::endEdit(Vst::ParamID id)
{
    record({EditEvent::kEnd, id, 0});
    return kResultOk;
}

tresult PLUGIN_API RecordingComponentHandler::restartComponent(int32 flags)
{
    record({EditEvent::kRestart, 0, static_cast<double>(flags)});
    return kResultOk;
}

tresult PLUGIN_API RecordingComponentHandler::setDirty(TBool state)
{
    record({EditEvent::kDirty, 0, state ? 1.0 : 0.0});
    return kResultOk;
}

tresult PLUGIN_API RecordingComponentHandler::queryInterface(const TUID queried, void** obj)
{
    if (FUnknownPrivate::iidEqual(queried, FUnknown::iid) || FUnknownPrivate::iidEqual(queried, Vst::IComponentHandler::iid)) {
        addRef();
        *obj = static_cast<Vst::IComponentHandler*>(this);
        return kResultOk;
    }
    if (FUnknownPrivate::iidEqual(queried, Vst::IComponentHandler2::iid)) {
        addRef();
        *obj = static_cast<Vst::IComponentHandler2*>(this);
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

uint32 PLUGIN_API RecordingComponentHandler::release()
{
    if (--refCount == 0) {
        delete this;
        return 0;
    }
    return refCount;
}

tresult PLUGIN_API FdCallback::queryInterface(const TUID queried, void** obj)
{
    if (FUnknownPrivate::iidEqual(queried, FUnknown::iid) || FUnknownPrivate::iidEqual(queried, Linux::IEventHandler::iid)) {
        addRef();
        *obj = static_cast<Linux::IEventHandler*>(this);
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

uint32 PLUGIN_API FdCallback::release()
{
    if (--refCount == 0) {
        delete this;
        return 0;
    }
    return refCount;
}

tresult PLUGIN_API TimerCallback::queryInterface(const TUID queried, void** obj)
{
    if (FUnknownPrivate::iidEqual(queried, FUnknown::iid) || FUnknownPrivate::iidEqual(queried, Linux::ITimerHandler::iid)) {
        addRef();
        *obj = static_cast<Linux::ITimerHandler*>(this);
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

uint32 PLUGIN_API TimerCallback::release()
{
    if (--refCount == 0) {
        delete this;
        return 0;
    }
    return refCount;
}

} // namespace host
