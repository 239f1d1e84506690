// What a host gives a plug-in editor on Linux: a plug frame that hands out
// the run loop, and a component handler that records edits.
#pragma once

#include <functional>
#include <vector>

#include <pluginterfaces/gui/iplugview.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>

#include "editor_run_loop.h"

namespace host {

class EditorPlugFrame : public Steinberg::IPlugFrame {
public:
    explicit EditorPlugFrame(EditorRunLoop* loop);
    virtual ~EditorPlugFrame();

    Steinberg::tresult PLUGIN_API resizeView(Steinberg::IPlugView* view, Steinberg::ViewRect* newSize) override;
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override { return ++refCount; }
    Steinberg::uint32 PLUGIN_API release() override;

    // A frame that hides its run loop, as some hosts do.
    void setOffersRunLoop(bool state) { offersRunLoop = state; }

    // Called with each size a view asks for, before the view's onSize; the
    // host resizes its window there.
    std::function<void(const Steinberg::ViewRect&)> onResize;
    std::vector<Steinberg::ViewRect> resizeRequests;

private:
    EditorRunLoop* loop;
    Steinberg::uint32 refCount = 1;
    bool offersRunLoop = true;
};

struct EditEvent {
    enum Kind { kBegin, kPerform, kEnd, kDirty, kRestart };
    Kind kind;
    Steinberg::Vst::ParamID id;
    double value;
};

class RecordingComponentHandler : public Steinberg::Vst::IComponentHandler,
                                  public Steinberg::Vst::IComponentHandler2 {
public:
    RecordingComponentHandler() = default;
    virtual ~RecordingComponentHandler() = default;

    Steinberg::tresult PLUGIN_API beginEdit(Steinberg::Vst::ParamID id) override;
    Steinberg::tresult PLUGIN_API performEdit(Steinberg::Vst::ParamID id, Steinberg::Vst::ParamValue value) override;
    Steinberg::tresult PLUGIN_API endEdit(Steinberg::Vst::ParamID id) override;
    Steinberg::tresult PLUGIN_API restartComponent(Steinberg::int32 flags) override;
    Steinberg::tresult PLUGIN_API setDirty(Steinberg::TBool state) override;
    Steinberg::tresult PLUGIN_API requestOpenEditor(Steinberg::FIDString) override { return Steinberg::kResultFalse; }
    Steinberg::tresult PLUGIN_API startGroupEdit() override { return Steinberg::kResultOk; }
    Steinberg::tresult PLUGIN_API finishGroupEdit() override { return Steinberg::kResultOk; }

    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override { return ++refCount; }
    Steinberg::uint32 PLUGIN_API release() override;

    std::vector<EditEvent> events;
    std::function<void(const EditEvent&)> onEvent;

private:
    void record(EditEvent e);
    Steinberg::uint32 refCount = 1;
};

// Runs a callback whenever the run loop finds the descriptor readable.
class FdCallback : public Steinberg::Linux::IEventHandler {
public:
    explicit FdCallback(std::function<void()> cb) : callback(std::move(cb)) {}
    virtual ~FdCallback() = default;
    void PLUGIN_API onFDIsSet(Steinberg::Linux::FileDescriptor) override { if (callback) callback(); }
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override { return ++refCount; }
    Steinberg::uint32 PLUGIN_API release() override;

private:
    std::function<void()> callback;
    Steinberg::uint32 refCount = 1;
};

// Runs a callback on every tick of a run-loop timer.
class TimerCallback : public Steinberg::Linux::ITimerHandler {
public:
    explicit TimerCallback(std::function<void()> cb) : callback(std::move(cb)) {}
    virtual ~TimerCallback() = default;
    void PLUGIN_API onTimer() override { if (callback) callback(); }
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override { return ++refCount; }
    Steinberg::uint32 PLUGIN_API release() override;

private:
    std::function<void()> callback;
    Steinberg::uint32 refCount = 1;
};

} // namespace host
