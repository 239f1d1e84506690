#include "toolkit/cframe.h"

#include <cairo.h>
#include <cmath>

#include "toolkit/x11_window.h"

namespace VSTGUI {

namespace {
constexpr size_t kMaxDirtyRects = 8;

bool isInside(CView* view, CView* ancestor)
{
    for (CView* v = view; v; v = v->getParentView())
        if (v == ancestor)
            return true;
    return false;
}
} // namespace

CFrame::CFrame(const CRect& r, VSTGUIEditorInterface* ed) : CViewContainer(r), editor(ed)
{
    backgroundColor = kWhiteCColor;
}

CFrame::~CFrame()
{
    cancelModalView();
    setModalView(nullptr);
    window.reset();
    removeAll();
}

bool CFrame::open(void* parent, const PlatformType&, IPlatformFrameConfig*)
{
    if (window || !parent)
        return false;
    if (editor)
        scaleFactor = editor->getContentScaleFactor();
    auto w = std::make_unique<X11Window>(this);
    if (!w->create(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(parent)), X11::getCurrentRunLoop()))
        return false;
    window = std::move(w);
    runLoop = X11::getCurrentRunLoop();
    invalid();
    return true;
}

void CFrame::close()
{
    cancelModalView();
    setModalView(nullptr);
    hoverView = nullptr;
    removeAll();
    window.reset();
    editor = nullptr;
    forget();
}

void CFrame::setScaleFactor(double factor)
{
    if (!(factor > 0) || factor == scaleFactor)
        return;
    scaleFactor = factor;
    if (window)
        window->resize();
}

CRect CFrame::toDevicePixels(const CRect& r) const
{
    // A hair of tolerance so that exact products do not grow by a pixel.
    constexpr double kSlack = 1e-6;
    return CRect(std::floor(r.left * scaleFactor + kSlack), std::floor(r.top * scaleFactor + kSlack),
                 std::ceil(r.right * scaleFactor - kSlack), std::ceil(r.bottom * scaleFactor - kSlack));
}

uint32_t CFrame::getX11WindowId() const { return window ? window->getWindowId() : 0; }

void CFrame::beginEdit(int32_t tag)
{
    if (editor)
        editor->beginEdit(tag);
}

void CFrame::endEdit(int32_t tag)
{
    if (editor)
        editor->endEdit(tag);
}

int32_t CFrame::getKnobMode() const { return editor ? editor->getKnobMode() : kCircularMode; }

void CFrame::invalidRect(const CRect& rect)
{
    CRect r(std::floor(rect.left), std::floor(rect.top), std::ceil(rect.right), std::ceil(rect.bottom));
    r.bound(CRect(0, 0, size.getWidth(), size.getHeight()));
    if (r.isEmpty())
        return;
    // Merge with every overlapping area until none overlaps.
    bool merged = true;
    while (merged) {
        merged = false;
        for (auto it = dirtyRects.begin(); it != dirtyRects.end(); ++it) {
            if (it->rectOverlap(r) || *it == r) {
                r.unite(*it);
                dirtyRects.erase(it);
                merged = true;
                break;
            }
        }
    }
    dirtyRects.push_back(r);
    if (dirtyRects.size() > kMaxDirtyRects) {
        CRect all;
        for (const CRect& d : dirtyRects)
            all.unite(d);
        dirtyRects.assign(1, all);
    }
}

void CFrame::setModalView(CView* view)
{
    if (view == modalView)
        return;
    if (modalView) {
        invalidRect(modalView->getViewSize());
        CView* old = modalView;
        modalView = nullptr;
        old->forget();
    }
    modalMouseDown = false;
    if (view) {
        view->remember();
        modalView = view;
        invalidRect(view->getViewSize());
    }
    // A popup takes the pointer and the keyboard, so that Escape and a click
    // outside the editor reach it.
    if (window)
        window->setInputGrab(modalView != nullptr);
}

void CFrame::cancelModalView()
{
    if (CView* m = modalView) {
        m->remember();
        m->looseFocus();
        m->forget();
    }
}

void CFrame::onViewRemoved(CView* view)
{
    if (hoverView && isInside(hoverView, view))
        hoverView = nullptr;
}

CMouseEventResult CFrame::dispatchMouseDown(const CPoint& where, const CButtonState& buttons)
{
    CPoint p = where;
    if (modalView) {
        CView* m = modalView;
        m->remember();
        modalMouseDown = true;
        CMouseEventResult r = m->onMouseDown(p, buttons);
        m->forget();
        return r;
    }
    remember();
    CMouseEventResult r = onMouseDown(p, buttons);
    // A popup opened by this press gets its release: press, drag to an
    // entry and release chooses it.
    if (modalView && buttons.isLeftButton())
        modalMouseDown = true;
    forget();
    return r;
}

CMouseEventResult CFrame::dispatchMouseUp(const CPoint& where, const CButtonState& buttons)
{
    CPoint p = where;
    if (modalView) {
        if (!modalMouseDown)
            return kMouseEventHandled;
        modalMouseDown = false;
        CView* m = modalView;
        m->remember();
        CMouseEventResult r = m->onMouseUp(p, buttons);
        m->forget();
        return r;
    }
    remember();
    CMouseEventResult r = onMouseUp(p, buttons);
    forget();
    return r;
}

CMouseEventResult CFrame::dispatchMouseMoved(const CPoint& where, const CButtonState& buttons)
{
    CPoint p = where;
    if (modalView) {
        CView* m = modalView;
        m->remember();
        CMouseEventResult r = m->onMouseMoved(p, buttons);
        m->forget();
        return r;
    }
    remember();
    CMouseEventResult r = kMouseEventNotHandled;
    if (buttons.getButtonState() && getMouseDownView()) {
        r = onMouseMoved(p, buttons);
    } else {
        CView* now = getViewAt(p, true);
        if (now != hoverView) {
            if (CView* old = hoverView) {
                hoverView = nullptr;
                CPoint local = old->getParentView() ? old->getParentView()->frameToLocal(p) : p;
                old->remember();
                old->onMouseExited(local, buttons);
                old->forget();
            }
            if (now) {
                hoverView = now;
                CPoint local = now->getParentView() ? now->getParentView()->frameToLocal(p) : p;
                now->onMouseEntered(local, buttons);
            }
        }
    }
    forget();
    return r;
}

void CFrame::dispatchMouseExited()
{
    if (CView* old = hoverView) {
        hoverView = nullptr;
        CPoint p(-1, -1);
        old->remember();
        old->onMouseExited(p, CButtonState());
        old->forget();
    }
}

bool CFrame::dispatchMouseWheel(const CPoint& where, float distance, const CButtonState& buttons)
{
    remember();
    bool used = false;
    if (modalView) {
        CView* m = modalView;
        m->remember();
        used = m->onWheel(where, distance, buttons);
        m->forget();
    } else {
        CView* v = getViewAt(where, true);
        while (v && v != this && !used) {
            const CPoint local = v->frameToLocal(where);
            v->remember();
            used = v->onWheel(local, distance, buttons);
            // The host may have closed the editor meanwhile.
            CView* parent = v->getParentView();
            v->forget();
            v = parent;
        }
    }
    forget();
    return used;
}

int32_t CFrame::dispatchKeyDown(VstKeyCode& keyCode)
{
    if (!modalView)
        return -1;
    CView* m = modalView;
    m->remember();
    const int32_t r = m->onKeyDown(keyCode);
    m->forget();
    return r;
}

void CFrame::dispatchFocusLost() { cancelModalView(); }

void CFrame::handleEvents()
{
    if (window)
        window->handleEvents();
}

void CFrame::updateWindow()
{
    if (!window || dirtyRects.empty())
        return;
    std::vector<CRect> rects;
    rects.swap(dirtyRects);
    window->update(rects);
}

void CFrame::drawInto(cairo_surface_t* target, const std::vector<CRect>& rects)
{
    cairo_t* cr = cairo_create(target);
    CDrawContext context(cr, scaleFactor);
    for (const CRect& r : rects) {
        // Whole device pixels, and the frame area that covers exactly them.
        const CRect device = toDevicePixels(r);
        const CRect area(device.left / scaleFactor, device.top / scaleFactor, device.right / scaleFactor,
                         device.bottom / scaleFactor);
        context.saveState();
        cairo_rectangle(cr, device.left, device.top, device.getWidth(), device.getHeight());
        cairo_clip(cr);
        if (scaleFactor != 1.0)
            cairo_scale(cr, scaleFactor, scaleFactor);
        drawRect(&context, area);
        if (modalView && modalView->getViewSize().rectOverlap(area))
            modalView->drawRect(&context, area);
        context.restoreState();
    }
    cairo_destroy(cr);
    cairo_surface_flush(target);
}

cairo_surface_t* CFrame::createOffscreenImage()
{
    const CRect all(0, 0, size.getWidth(), size.getHeight());
    const CRect device = toDevicePixels(all);
    cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(device.getWidth()),
                                                        static_cast<int>(device.getHeight()));
    drawInto(image, {all});
    return image;
}

bool CFrame::renderToPNG(const std::string& path)
{
    cairo_surface_t* image = createOffscreenImage();
    bool ok = cairo_surface_status(image) == CAIRO_STATUS_SUCCESS &&
              cairo_surface_write_to_png(image, path.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(image);
    return ok;
}

} // namespace VSTGUI
