// The root view: owns the views of an editor, opens an X11 window inside
// the host's window, routes mouse events and collects areas to redraw.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "toolkit/cviewcontainer.h"
#include "toolkit/vstguieditorinterface.h"

typedef struct _cairo_surface cairo_surface_t;

namespace Steinberg {
namespace Linux {
class IRunLoop;
}
} // namespace Steinberg

namespace VSTGUI {

enum class PlatformType { kDefaultNative, kX11EmbedWindowID };

class IPlatformFrameConfig {
public:
    virtual ~IPlatformFrameConfig() = default;
};

class X11Window;

class CFrame : public CViewContainer {
public:
    CFrame(const CRect& size, VSTGUIEditorInterface* editor);
    ~CFrame() override;

    // Creates the window inside parent (an X11 window id) and registers with
    // the current host run loop. False when the window cannot be created.
    bool open(void* parent, const PlatformType& type = PlatformType::kX11EmbedWindowID,
              IPlatformFrameConfig* config = nullptr);
    // Releases every view, the window and the frame itself.
    void close();
    bool isOpen() const { return window != nullptr; }
    uint32_t getX11WindowId() const;
    // The host's run loop the window is served by while open; views may
    // register timers with it and stop them when they are removed.
    Steinberg::Linux::IRunLoop* getRunLoop() const { return window ? runLoop : nullptr; }

    VSTGUIEditorInterface* getEditor() const { return editor; }

    // Device pixels per frame unit. Views, mouse events and dirty areas stay
    // in frame units; only the window and the pictures grow.
    double getScaleFactor() const { return scaleFactor; }
    // Resizes an open window at once.
    void setScaleFactor(double factor);
    // The device pixels that cover a frame-unit area, rounded outward.
    CRect toDevicePixels(const CRect& r) const;

    void beginEdit(int32_t tag);
    void endEdit(int32_t tag);
    int32_t getKnobMode() const;

    CFrame* getFrame() const override { return const_cast<CFrame*>(this); }
    void invalidRect(const CRect& rect) override;
    const std::vector<CRect>& getDirtyRects() const { return dirtyRects; }

    // A view drawn above all children that gets every mouse event while set
    // (an open popup). The frame holds a reference to it.
    void setModalView(CView* view);
    CView* getModalView() const { return modalView; }

    // Mouse events in frame coordinates, from the window or from tests.
    CMouseEventResult dispatchMouseDown(const CPoint& where, const CButtonState& buttons);
    CMouseEventResult dispatchMouseUp(const CPoint& where, const CButtonState& buttons);
    CMouseEventResult dispatchMouseMoved(const CPoint& where, const CButtonState& buttons);
    void dispatchMouseExited();
    // The deepest view under the point and then its parents get the wheel
    // until one uses it; an open popup takes it alone.
    bool dispatchMouseWheel(const CPoint& where, float distance, const CButtonState& buttons);
    // Keys and the loss of the pointer or keyboard matter only to an open popup.
    int32_t dispatchKeyDown(VstKeyCode& keyCode);
    void dispatchFocusLost();
    CView* getHoverView() const { return hoverView; }

    // Reads and handles every pending X event, then redraws dirty areas.
    void handleEvents();
    // Draws the dirty areas into the window now.
    void updateWindow();

    // Draws the whole frame at its scale into a new image surface the caller destroys.
    cairo_surface_t* createOffscreenImage();
    bool renderToPNG(const std::string& path);
    // Draws the given areas (frame coordinates) of the frame and its modal view.
    void drawInto(cairo_surface_t* target, const std::vector<CRect>& rects);

    void onViewRemoved(CView* view);

protected:
    bool isFrameRoot() const override { return true; }
    // Asks an open popup to close without a change.
    void cancelModalView();

private:
    VSTGUIEditorInterface* editor;
    std::unique_ptr<X11Window> window;
    double scaleFactor = 1.0;
    Steinberg::Linux::IRunLoop* runLoop = nullptr;
    std::vector<CRect> dirtyRects;
    CView* modalView = nullptr;
    CView* hoverView = nullptr;
    bool modalMouseDown = false;
};

} // namespace VSTGUI
