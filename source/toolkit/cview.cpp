#include "toolkit/cview.h"

#include "toolkit/cframe.h"
#include "toolkit/cviewcontainer.h"

namespace VSTGUI {

CView::CView(const CRect& r) : size(r), mouseableArea(r) {}

CView::~CView() = default;

void CView::draw(CDrawContext* context)
{
    if (background)
        context->drawBitmap(background, size);
    dirty = false;
}

void CView::drawRect(CDrawContext* context, const CRect&) { draw(context); }

CMouseEventResult CView::onMouseDown(CPoint&, const CButtonState&) { return kMouseEventNotImplemented; }
CMouseEventResult CView::onMouseUp(CPoint&, const CButtonState&) { return kMouseEventNotImplemented; }
CMouseEventResult CView::onMouseMoved(CPoint&, const CButtonState&) { return kMouseEventNotImplemented; }
CMouseEventResult CView::onMouseEntered(CPoint&, const CButtonState&) { return kMouseEventNotImplemented; }
CMouseEventResult CView::onMouseExited(CPoint&, const CButtonState&) { return kMouseEventNotImplemented; }

bool CView::onWheel(const CPoint&, const float&, const CButtonState&) { return false; }

int32_t CView::onKeyDown(VstKeyCode&) { return -1; }

void CView::looseFocus() {}

void CView::setViewSize(const CRect& rect, bool invalidate)
{
    if (invalidate)
        invalid();
    size = rect;
    if (invalidate)
        invalid();
}

void CView::setVisible(bool state)
{
    if (visible == state)
        return;
    visible = state;
    invalidRect(size);
}

void CView::setTransparency(bool state)
{
    if (transparent == state)
        return;
    transparent = state;
    invalid();
}

void CView::setBackground(CBitmap* bitmap)
{
    background = bitmap;
    invalid();
}

void CView::setDirty(bool state)
{
    dirty = state;
    if (state)
        invalid();
}

void CView::invalid() { invalidRect(size); }

void CView::invalidRect(const CRect& rect)
{
    // The rectangle is in the parent's coordinates; the parent passes it on
    // in its own parent's coordinates until the frame collects it.
    if (parentView) {
        CRect r = rect;
        r.offset(parentView->size.left, parentView->size.top);
        parentView->invalidRect(r);
    }
}

bool CView::attached(CView* parent)
{
    parentView = parent;
    return true;
}

bool CView::removed(CView*)
{
    parentView = nullptr;
    return true;
}

CFrame* CView::getFrame() const
{
    return parentView ? parentView->getFrame() : nullptr;
}

CPoint CView::localToFrame(const CPoint& p) const
{
    CPoint r = p;
    for (const CView* v = parentView; v; v = v->parentView) {
        if (v->isFrameRoot())
            break;
        r.offset(v->size.left, v->size.top);
    }
    return r;
}

CRect CView::localToFrame(const CRect& r) const
{
    CPoint tl = localToFrame(r.getTopLeft());
    return CRect(tl, r.getSize());
}

CPoint CView::frameToLocal(const CPoint& p) const
{
    CPoint o = localToFrame(CPoint(0, 0));
    return CPoint(p.x - o.x, p.y - o.y);
}

} // namespace VSTGUI
