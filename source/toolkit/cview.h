// The base of every view: a rectangle in its parent's coordinates, a
// mouseable area, transparency and the path of redraw requests to the frame.
#pragma once

#include "toolkit/cbaseobject.h"
#include "toolkit/cbitmap.h"
#include "toolkit/cdrawcontext.h"
#include "toolkit/cgeometry.h"

namespace VSTGUI {

class CFrame;
class CViewContainer;

class CView : public CBaseObject {
public:
    explicit CView(const CRect& size);
    ~CView() override;

    virtual void draw(CDrawContext* context);
    virtual void drawRect(CDrawContext* context, const CRect& updateRect);

    // Points are in the coordinates of the parent, like the view size.
    virtual CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons);
    virtual CMouseEventResult onMouseUp(CPoint& where, const CButtonState& buttons);
    virtual CMouseEventResult onMouseMoved(CPoint& where, const CButtonState& buttons);
    virtual CMouseEventResult onMouseEntered(CPoint& where, const CButtonState& buttons);
    virtual CMouseEventResult onMouseExited(CPoint& where, const CButtonState& buttons);
    // One wheel notch is a distance of 1 (positive: up); true when used.
    virtual bool onWheel(const CPoint& where, const float& distance, const CButtonState& buttons);
    // Keys reach only a view that holds the keyboard; 1 when used, -1 not.
    virtual int32_t onKeyDown(VstKeyCode& keyCode);
    // The window lost the keyboard or the pointer while this view held them.
    virtual void looseFocus();

    virtual void setViewSize(const CRect& rect, bool invalid = true);
    const CRect& getViewSize() const { return size; }
    CCoord getWidth() const { return size.getWidth(); }
    CCoord getHeight() const { return size.getHeight(); }
    virtual void setMouseableArea(const CRect& rect) { mouseableArea = rect; }
    const CRect& getMouseableArea() const { return mouseableArea; }
    void setMouseEnabled(bool state) { mouseEnabled = state; }
    bool getMouseEnabled() const { return mouseEnabled; }
    void setVisible(bool state);
    bool isVisible() const { return visible; }

    void setTransparency(bool state);
    bool getTransparency() const { return transparent; }

    void setBackground(CBitmap* bitmap);
    CBitmap* getBackground() const { return background; }

    // setDirty(true) asks for a redraw of the whole view.
    virtual void setDirty(bool state = true);
    bool isDirty() const { return dirty; }
    virtual void invalid();
    virtual void invalidRect(const CRect& rect);

    virtual bool attached(CView* parent);
    virtual bool removed(CView* parent);
    bool isAttached() const { return parentView != nullptr || isFrameRoot(); }
    CView* getParentView() const { return parentView; }
    virtual CFrame* getFrame() const;

    // Conversion between this view's parent coordinates and the frame's.
    CPoint localToFrame(const CPoint& p) const;
    CRect localToFrame(const CRect& r) const;
    CPoint frameToLocal(const CPoint& p) const;

protected:
    virtual bool isFrameRoot() const { return false; }

    CRect size;
    CRect mouseableArea;
    CView* parentView = nullptr;
    SharedPointer<CBitmap> background;
    bool mouseEnabled = true;
    bool transparent = false;
    bool visible = true;
    bool dirty = false;
};

} // namespace VSTGUI
