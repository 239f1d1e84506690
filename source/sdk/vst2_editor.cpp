// The editor under VST 2: the host's window, its idle calls as the run loop,
// and the editor driver when the host does not idle it.
#include "sdk/vst2_wrapper.h"

namespace Steinberg {
namespace Vst {


bool Vst2Wrapper::ensureView()
{
    if (view)
        return true;
    if (!(record.effect.flags & effFlagsHasEditor))
        return false;
    view = owned(controller->createView(ViewType::kEditor));
    return view != nullptr;
}

VstIntPtr Vst2Wrapper::editorRect(void* ptr)
{
    if (!ptr || !ensureView())
        return 0;
    ViewRect size;
    if (view->getSize(&size) == kResultOk) {
        editorBounds = {static_cast<short>(size.top), static_cast<short>(size.left), static_cast<short>(size.bottom),
                        static_cast<short>(size.right)};
    }
    *static_cast<ERect**>(ptr) = &editorBounds;
    return 1;
}

VstIntPtr Vst2Wrapper::openEditor(void* parent)
{
    if (!parent)
        return 0;
    if (editorOpen)
        closeEditor();
    if (!ensureView())
        return 0;
    view->setFrame(this);
    if (view->isPlatformTypeSupported(kPlatformTypeX11EmbedWindowID) != kResultTrue
        || view->attached(parent, kPlatformTypeX11EmbedWindowID) != kResultOk) {
        view->setFrame(nullptr);
        view = nullptr;
        return 0;
    }
    editorOpen = true;
    editorHostThread = std::this_thread::get_id();
    editorThread = editorHostThread;
    // Without its thread the editor still runs whenever the host idles it.
    editorDriver.start(controllerLock, runLoop, [this] { driveEditor(); });
    return 1;
}

VstIntPtr Vst2Wrapper::closeEditor()
{
    if (!view)
        return 0;
    const bool wasOpen = editorOpen;
    editorDriver.stop();
    editorOpen = false;
    if (wasOpen)
        view->removed();
    view->setFrame(nullptr);
    view = nullptr;
    runLoop.clear();
    return wasOpen ? 1 : 0;
}

void Vst2Wrapper::idleEditor()
{
    // Idle calls count from the thread that opened the editor only.
    if (!editorOpen || std::this_thread::get_id() != editorHostThread)
        return;
    editorDriver.hostServed();
    if (editorThread != editorHostThread) {
        editorThread = editorHostThread;
        syncMainThread();
    }
    runLoop.idle();
}

void Vst2Wrapper::driveEditor()
{
    if (!editorOpen)
        return;
    editorThread = std::this_thread::get_id();
    syncMainThread();
    runLoop.idle();
}

tresult PLUGIN_API Vst2Wrapper::resizeView(IPlugView* resized, ViewRect* newSize)
{
    if (!resized || !newSize || resized != view)
        return kInvalidArgument;
    callHost(audioMasterSizeWindow, newSize->getWidth(), newSize->getHeight());
    resized->onSize(newSize);
    return kResultTrue;
}

} // namespace Vst
} // namespace Steinberg
