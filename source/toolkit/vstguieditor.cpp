#include "toolkit/vstguieditor.h"

#include <cstring>
#include <cxxabi.h>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <typeinfo>

namespace Steinberg {
namespace Vst {

VSTGUIEditor::VSTGUIEditor(EditController* editController, ViewRect* size) : EditorView(editController, size) {}

VSTGUIEditor::~VSTGUIEditor() { stopRunLoop(); }

tresult PLUGIN_API VSTGUIEditor::isPlatformTypeSupported(FIDString type)
{
    return type && std::strcmp(type, kPlatformTypeX11EmbedWindowID) == 0 ? kResultTrue : kResultFalse;
}

tresult PLUGIN_API VSTGUIEditor::attached(void* parent, FIDString type)
{
    if (isAttached() || frame || !parent || isPlatformTypeSupported(type) != kResultTrue)
        return kResultFalse;
    // Without the host's run loop the window could never be served.
    Linux::IRunLoop* loop = nullptr;
    if (!plugFrame || plugFrame->queryInterface(Linux::IRunLoop::iid, reinterpret_cast<void**>(&loop)) != kResultOk ||
        !loop)
        return kResultFalse;
    runLoop = loop;

    VSTGUI::X11::setCurrentRunLoop(runLoop);
    const bool opened = open(parent, VSTGUI::PlatformType::kX11EmbedWindowID);
    VSTGUI::X11::setCurrentRunLoop(nullptr);
    if (!opened) {
        if (frame)
            close();
        stopRunLoop();
        return kResultFalse;
    }
    idleTimer.startTimer(runLoop, kIdleRate, [this] { onIdle(); });
    return EditorView::attached(parent, type);
}

tresult PLUGIN_API VSTGUIEditor::removed()
{
    if (!isAttached())
        return kResultFalse;
    idleTimer.stop();
    if (frame)
        close();
    stopRunLoop();
    return EditorView::removed();
}

void VSTGUIEditor::stopRunLoop()
{
    idleTimer.stop();
    if (runLoop) {
        runLoop->release();
        runLoop = nullptr;
    }
}

tresult PLUGIN_API VSTGUIEditor::renderToPNG(FIDString path)
{
    if (!frame || !path)
        return kResultFalse;
    return frame->renderToPNG(path) ? kResultOk : kResultFalse;
}

uint32 PLUGIN_API VSTGUIEditor::getWindowId() { return frame ? frame->getX11WindowId() : 0; }

tresult PLUGIN_API VSTGUIEditor::describeFrame(char8* buffer, int32 size)
{
    if (!frame || !buffer || size <= 0)
        return kResultFalse;
    std::string text;
    for (int32 i = 0; i < frame->getNbViews(); ++i) {
        VSTGUI::CView* v = frame->getView(i);
        const char* mangled = typeid(*v).name();
        int status = 0;
        char* name = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
        const VSTGUI::CRect& r = v->getViewSize();
        char line[256];
        std::snprintf(line, sizeof(line), "%s %g %g %g %g\n", status == 0 && name ? name : mangled, r.left, r.top,
                      r.right, r.bottom);
        std::free(name);
        text += line;
    }
    std::snprintf(buffer, static_cast<size_t>(size), "%s", text.c_str());
    return static_cast<int32>(text.size()) < size ? kResultOk : kResultFalse;
}

} // namespace Vst
} // namespace Steinberg
