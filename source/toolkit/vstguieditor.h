// The IPlugView side of a toolkit editor: creates the frame's window inside
// the host's X11 window, registers it with the host's run loop, runs the
// idle timer, and removes everything again when the host removes the view.
// A host whose frame offers no run loop gets the editor run by a thread of
// its own (a RunLoopThread serving a PolledRunLoop), under editLock, which
// the host's calls into the view take too.
// Its size is fixed: the unscaled size times the content scale, which
// starts at the desktop's and follows the host's setContentScaleFactor. The
// desktop's is read when the size first matters, so a view that is only
// created (hosts probe for an editor) never touches the display.
#pragma once

#include <memory>
#include <mutex>
#include <thread>

#include "pluginterfaces/gui/iplugviewcontentscalesupport.h"
#include "public.sdk/source/vst/vsteditcontroller.h"
#include "toolkit/cframe.h"
#include "trumblex44/ieditorinspection.h"
#include "toolkit/vstguieditorinterface.h"
#include "sdk/polled_run_loop.h"
#include "sdk/run_loop_thread.h"
#include "toolkit/x11_run_loop.h"

namespace Steinberg {
namespace Vst {

class VSTGUIEditor : public EditorView,
                     public IPlugViewContentScaleSupport,
                     public VSTGUI::VSTGUIEditorInterface,
                     public VSTGUI::IEditorInspection {
public:
    static constexpr uint64 kIdleRate = 300;

    VSTGUIEditor(EditController* editController, ViewRect* size = nullptr);
    ~VSTGUIEditor() override;

    virtual bool open(void* parent, const VSTGUI::PlatformType& type = VSTGUI::PlatformType::kDefaultNative) = 0;
    virtual void close() = 0;
    // Runs every kIdleRate milliseconds while the view is attached.
    virtual void onIdle() {}

    tresult PLUGIN_API isPlatformTypeSupported(FIDString type) override;
    tresult PLUGIN_API attached(void* parent, FIDString type) override;
    tresult PLUGIN_API removed() override;
    // Only the editor's size at the current scale is accepted.
    tresult PLUGIN_API onSize(ViewRect* newSize) override;
    tresult PLUGIN_API checkSizeConstraint(ViewRect* proposed) override;
    tresult PLUGIN_API getSize(ViewRect* size) override;

    // Accepts 1 to 4; an attached view asks the host to resize its window.
    tresult PLUGIN_API setContentScaleFactor(ScaleFactor factor) override;
    double getContentScaleFactor() const override { return scaleFactor > 0 ? scaleFactor : 1.0; }

    // The size at content scale 1; the view's rectangle follows from it.
    void setUnscaledSize(int32 width, int32 height);
    int32 getUnscaledWidth() const { return unscaledWidth; }
    int32 getUnscaledHeight() const { return unscaledHeight; }

    // Held by the editor's own thread while it runs the editor; a controller
    // the editor calls on that thread must take the same lock (override).
    virtual std::recursive_mutex& editLock() { return ownEditLock; }

    tresult PLUGIN_API renderToPNG(FIDString path) override;
    uint32 PLUGIN_API getWindowId() override;
    tresult PLUGIN_API describeFrame(char8* buffer, int32 size) override;
    int32 PLUGIN_API getBoundControlCount() override { return 0; }
    tresult PLUGIN_API describeControls(char8* buffer, int32 size) override;

    OBJ_METHODS(VSTGUIEditor, EditorView)
    DEFINE_INTERFACES
        DEF_INTERFACE(IPlugViewContentScaleSupport)
        DEF_INTERFACE(VSTGUI::IEditorInspection)
    END_DEFINE_INTERFACES(EditorView)
    REFCOUNT_METHODS(EditorView)

protected:
    // Stops the idle timer and the editor's own thread, and lets go of the
    // host's run loop.
    void stopRunLoop();
    // The thread that runs the editor: its own, or the host's.
    std::thread::id editorThreadId() const { return ownThread ? ownThread->id() : std::this_thread::get_id(); }
    // The editor's lock, held while the editor's own thread may run.
    std::unique_lock<std::recursive_mutex> holdAgainstOwnThread();

private:
    // The rectangle at the current scale, keeping the host's origin.
    ViewRect scaledRect() const;
    // Reads the desktop's scale unless it is known.
    void settleScale();

    Linux::IRunLoop* runLoop = nullptr;
    double scaleFactor = 0.0; // not read yet
    int32 unscaledWidth = 0;
    int32 unscaledHeight = 0;
    VSTGUI::X11::RunLoopRegistration idleTimer;
    // Only while the host offers no run loop.
    std::unique_ptr<PolledRunLoop> ownLoop;
    std::unique_ptr<RunLoopThread> ownThread;
    std::recursive_mutex ownEditLock;
};

} // namespace Vst
} // namespace Steinberg
