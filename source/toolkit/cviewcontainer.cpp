#include "toolkit/cviewcontainer.h"

#include <algorithm>
#include <cstddef>

#include "toolkit/cframe.h"

namespace VSTGUI {

CViewContainer::CViewContainer(const CRect& r) : CView(r) {}

CViewContainer::~CViewContainer() { removeAll(); }

bool CViewContainer::addView(CView* view)
{
    if (!view || view->getParentView() || isChild(view))
        return false;
    children.push_back(view);
    if (isAttached())
        view->attached(this);
    return true;
}

bool CViewContainer::removeView(CView* view, bool withForget)
{
    auto it = std::find(children.begin(), children.end(), view);
    if (it == children.end())
        return false;
    view->invalid();
    children.erase(it);
    forgetMouseView(view);
    if (view->getParentView())
        view->removed(this);
    if (withForget)
        view->forget();
    return true;
}

bool CViewContainer::removeAll(bool withForget)
{
    mouseDownView = nullptr;
    while (!children.empty()) {
        CView* view = children.back();
        children.pop_back();
        if (CFrame* frame = getFrame())
            frame->onViewRemoved(view);
        if (view->getParentView())
            view->removed(this);
        if (withForget)
            view->forget();
    }
    return true;
}

void CViewContainer::forgetMouseView(CView* view)
{
    if (mouseDownView == view)
        mouseDownView = nullptr;
    if (CFrame* frame = getFrame())
        frame->onViewRemoved(view);
}

bool CViewContainer::isChild(CView* view) const
{
    return std::find(children.begin(), children.end(), view) != children.end();
}

CView* CViewContainer::getView(int32_t index) const
{
    if (index < 0 || index >= getNbViews())
        return nullptr;
    return children[static_cast<size_t>(index)];
}

void CViewContainer::setBackgroundColor(const CColor& color)
{
    backgroundColor = color;
    invalid();
}

CView* CViewContainer::getViewAt(const CPoint& where, bool deep) const
{
    CPoint local(where.x - size.left, where.y - size.top);
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        CView* v = *it;
        if (!v->isVisible() || !v->getMouseEnabled() || !v->getMouseableArea().pointInside(local))
            continue;
        if (deep) {
            if (auto* c = dynamic_cast<CViewContainer*>(v)) {
                if (CView* inner = c->getViewAt(local, true))
                    return inner;
                continue;
            }
        }
        return v;
    }
    return nullptr;
}

void CViewContainer::drawBackgroundRect(CDrawContext* context, const CRect& updateRect)
{
    if (transparent)
        return;
    CRect local(0, 0, size.getWidth(), size.getHeight());
    context->fillRect(local, backgroundColor);
    if (background)
        context->drawBitmap(background, local);
}

void CViewContainer::draw(CDrawContext* context) { drawRect(context, size); }

void CViewContainer::drawRect(CDrawContext* context, const CRect& updateRect)
{
    // updateRect is in the parent's coordinates; children draw in ours.
    CRect local = updateRect;
    local.offset(-size.left, -size.top);
    local.bound(CRect(0, 0, size.getWidth(), size.getHeight()));
    if (local.isEmpty())
        return;
    context->saveState();
    context->translate(size.left, size.top);
    context->clip(local);
    drawBackgroundRect(context, local);
    for (CView* v : children) {
        if (!v->isVisible() || !v->getViewSize().rectOverlap(local))
            continue;
        CRect childRect = v->getViewSize();
        childRect.bound(local);
        context->saveState();
        context->clip(childRect);
        v->drawRect(context, childRect);
        context->restoreState();
    }
    context->restoreState();
    dirty = false;
}

CMouseEventResult CViewContainer::onMouseDown(CPoint& where, const CButtonState& buttons)
{
    CPoint local(where.x - size.left, where.y - size.top);
    for (auto i = static_cast<std::ptrdiff_t>(children.size()) - 1; i >= 0; --i) {
        CView* v = children[static_cast<size_t>(i)];
        if (!v->isVisible() || !v->getMouseEnabled() || !v->getMouseableArea().pointInside(local))
            continue;
        v->remember();
        const CMouseEventResult r = v->onMouseDown(local, buttons);
        // The host may close the editor from inside the click (a menu, an
        // edit): a view that left meanwhile, and the views around it, are no
        // longer ours to touch.
        const auto at = std::find(children.begin(), children.end(), v);
        const bool stayed = at != children.end();
        const bool fallsThrough = stayed && v->getTransparency();
        if (r == kMouseEventHandled && stayed)
            mouseDownView = v;
        v->forget();
        if (!stayed)
            return kMouseEventHandled;
        if (r != kMouseEventNotHandled && r != kMouseEventNotImplemented)
            return r;
        // An unhandled click falls through a transparent view to the ones
        // below it, wherever it stands now.
        if (!fallsThrough)
            return r;
        i = at - children.begin();
    }
    return kMouseEventNotHandled;
}

CMouseEventResult CViewContainer::onMouseUp(CPoint& where, const CButtonState& buttons)
{
    CView* v = mouseDownView;
    if (!v)
        return kMouseEventNotHandled;
    mouseDownView = nullptr;
    CPoint local(where.x - size.left, where.y - size.top);
    v->remember();
    CMouseEventResult r = v->onMouseUp(local, buttons);
    v->forget();
    return r;
}

CMouseEventResult CViewContainer::onMouseMoved(CPoint& where, const CButtonState& buttons)
{
    CView* v = mouseDownView;
    if (!v)
        return kMouseEventNotHandled;
    CPoint local(where.x - size.left, where.y - size.top);
    v->remember();
    CMouseEventResult r = v->onMouseMoved(local, buttons);
    v->forget();
    if (r == kMouseEventNotHandled && mouseDownView == v)
        mouseDownView = nullptr;
    return r;
}

bool CViewContainer::attached(CView* parent)
{
    CView::attached(parent);
    for (CView* v : children)
        v->attached(this);
    return true;
}

bool CViewContainer::removed(CView* parent)
{
    mouseDownView = nullptr;
    for (CView* v : children)
        if (v->getParentView())
            v->removed(this);
    return CView::removed(parent);
}

} // namespace VSTGUI
