#include "toolkit/vstguieditor.h"

#include <cmath>
#include <cstring>
#include <cxxabi.h>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <typeinfo>

#include "toolkit/cparamdisplay.h"
#include "toolkit/csegmentbutton.h"
#include "toolkit/x11_desktop_scale.h"

namespace Steinberg {
namespace Vst {

namespace {

std::string className(const VSTGUI::CView* v)
{
    const char* mangled = typeid(*v).name();
    int status = 0;
    char* name = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    std::string out = status == 0 && name ? name : mangled;
    std::free(name);
    return out;
}

void describeControlsOf(const VSTGUI::CViewContainer* container, std::string& text)
{
    for (int32 i = 0; i < container->getNbViews(); ++i) {
        const VSTGUI::CView* v = container->getView(i);
        if (const auto* inner = dynamic_cast<const VSTGUI::CViewContainer*>(v)) {
            describeControlsOf(inner, text);
            continue;
        }
        const auto* control = dynamic_cast<const VSTGUI::CControl*>(v);
        if (!control)
            continue;
        std::string shown;
        if (const auto* display = dynamic_cast<const VSTGUI::CParamDisplay*>(control))
            shown = display->getDisplayText();
        else if (const auto* row = dynamic_cast<const VSTGUI::CSegmentButton*>(control))
            shown = "segment " + std::to_string(row->getSelectedSegment());
        char head[256];
        std::snprintf(head, sizeof(head), "%s %d %.6g ", className(control).c_str(), control->getTag(),
                      static_cast<double>(control->getValue()));
        text += head;
        text += shown;
        text += '\n';
    }
}

} // namespace

VSTGUIEditor::VSTGUIEditor(EditController* editController, ViewRect* size) : EditorView(editController, size)
{
    setUnscaledSize(getRect().getWidth(), getRect().getHeight());
}

void VSTGUIEditor::settleScale()
{
    if (scaleFactor > 0)
        return;
    scaleFactor = VSTGUI::X11::readDesktopScale();
    setRect(scaledRect());
}

tresult PLUGIN_API VSTGUIEditor::getSize(ViewRect* size)
{
    settleScale();
    return EditorView::getSize(size);
}

void VSTGUIEditor::setUnscaledSize(int32 width, int32 height)
{
    unscaledWidth = width;
    unscaledHeight = height;
    setRect(scaledRect());
}

ViewRect VSTGUIEditor::scaledRect() const
{
    const ViewRect& r = getRect();
    const double scale = getContentScaleFactor();
    return ViewRect(r.left, r.top, r.left + static_cast<int32>(std::lround(unscaledWidth * scale)),
                    r.top + static_cast<int32>(std::lround(unscaledHeight * scale)));
}

tresult PLUGIN_API VSTGUIEditor::onSize(ViewRect* newSize)
{
    auto held = holdAgainstOwnThread();
    if (!newSize)
        return kInvalidArgument;
    settleScale();
    const ViewRect wanted = scaledRect();
    if (newSize->getWidth() != wanted.getWidth() || newSize->getHeight() != wanted.getHeight())
        return kResultFalse;
    setRect(*newSize);
    return kResultTrue;
}

tresult PLUGIN_API VSTGUIEditor::checkSizeConstraint(ViewRect* proposed)
{
    if (!proposed)
        return kInvalidArgument;
    settleScale();
    const ViewRect wanted = scaledRect();
    if (proposed->getWidth() == wanted.getWidth() && proposed->getHeight() == wanted.getHeight())
        return kResultTrue;
    // Tell the host the one size there is.
    proposed->right = proposed->left + wanted.getWidth();
    proposed->bottom = proposed->top + wanted.getHeight();
    return kResultFalse;
}

tresult PLUGIN_API VSTGUIEditor::setContentScaleFactor(ScaleFactor factor)
{
    auto held = holdAgainstOwnThread();
    if (!(factor >= 1.f && factor <= 4.f))
        return kResultFalse;
    if (factor == scaleFactor)
        return kResultTrue;
    scaleFactor = factor;
    const ViewRect wanted = scaledRect();
    setRect(wanted);
    if (frame)
        frame->setScaleFactor(scaleFactor);
    if (isAttached() && plugFrame) {
        ViewRect request = wanted;
        plugFrame->resizeView(this, &request);
    }
    return kResultTrue;
}

VSTGUIEditor::~VSTGUIEditor() { stopRunLoop(); }

tresult PLUGIN_API VSTGUIEditor::isPlatformTypeSupported(FIDString type)
{
    return type && std::strcmp(type, kPlatformTypeX11EmbedWindowID) == 0 ? kResultTrue : kResultFalse;
}

tresult PLUGIN_API VSTGUIEditor::attached(void* parent, FIDString type)
{
    if (isAttached() || frame || !parent || isPlatformTypeSupported(type) != kResultTrue)
        return kResultFalse;
    settleScale();
    Linux::IRunLoop* loop = nullptr;
    std::unique_lock<std::recursive_mutex> held(editLock(), std::defer_lock);
    if (plugFrame && plugFrame->queryInterface(Linux::IRunLoop::iid, reinterpret_cast<void**>(&loop)) == kResultOk &&
        loop) {
        runLoop = loop;
        ownThread.reset();
        ownLoop.reset();
    } else {
        // Without the host's run loop the editor's own thread serves the
        // window; it waits for the lock until the editor stands.
        held.lock();
        if (!ownThread) {
            ownLoop = std::make_unique<PolledRunLoop>();
            ownThread = std::make_unique<RunLoopThread>();
        }
        if (!ownThread->start(editLock(), *ownLoop, [this] { ownLoop->idle(); }, false))
            return kResultFalse;
        runLoop = ownLoop.get();
        runLoop->addRef();
    }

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
    auto held = holdAgainstOwnThread();
    // Before anything it serves goes.
    if (ownThread)
        ownThread->stop();
    idleTimer.stop();
    if (frame)
        close();
    stopRunLoop();
    return EditorView::removed();
}

std::unique_lock<std::recursive_mutex> VSTGUIEditor::holdAgainstOwnThread()
{
    return ownThread ? std::unique_lock<std::recursive_mutex>(editLock()) : std::unique_lock<std::recursive_mutex>();
}

void VSTGUIEditor::stopRunLoop()
{
    if (ownThread)
        ownThread->stop();
    idleTimer.stop();
    if (runLoop) {
        runLoop->release();
        runLoop = nullptr;
    }
}

tresult PLUGIN_API VSTGUIEditor::renderToPNG(FIDString path)
{
    auto held = holdAgainstOwnThread();
    if (!frame || !path)
        return kResultFalse;
    return frame->renderToPNG(path) ? kResultOk : kResultFalse;
}

uint32 PLUGIN_API VSTGUIEditor::getWindowId()
{
    auto held = holdAgainstOwnThread();
    return frame ? frame->getX11WindowId() : 0;
}

tresult PLUGIN_API VSTGUIEditor::describeFrame(char8* buffer, int32 size)
{
    auto held = holdAgainstOwnThread();
    if (!frame || !buffer || size <= 0)
        return kResultFalse;
    std::string text;
    for (int32 i = 0; i < frame->getNbViews(); ++i) {
        VSTGUI::CView* v = frame->getView(i);
        const VSTGUI::CRect& r = v->getViewSize();
        char line[256];
        std::snprintf(line, sizeof(line), "%s %g %g %g %g\n", className(v).c_str(), r.left, r.top, r.right,
                      r.bottom);
        text += line;
    }
    std::snprintf(buffer, static_cast<size_t>(size), "%s", text.c_str());
    return static_cast<int32>(text.size()) < size ? kResultOk : kResultFalse;
}

tresult PLUGIN_API VSTGUIEditor::describeControls(char8* buffer, int32 size)
{
    auto held = holdAgainstOwnThread();
    if (!frame || !buffer || size <= 0)
        return kResultFalse;
    std::string text;
    describeControlsOf(frame, text);
    std::snprintf(buffer, static_cast<size_t>(size), "%s", text.c_str());
    return static_cast<int32>(text.size()) < size ? kResultOk : kResultFalse;
}

} // namespace Vst
} // namespace Steinberg
