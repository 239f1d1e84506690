#include "toolkit/cknob.h"

#include <cmath>

#include "toolkit/cframe.h"

namespace VSTGUI {

namespace {
constexpr float kPi = 3.14159265358979f;
}

CKnob::CKnob(const CRect& r, IControlListener* l, int32_t t, CBitmap* bg, CBitmap* handle, const CPoint& off,
             int32_t style)
    : CControl(r, l, t, bg), handleBitmap(handle), offset(off), drawStyle(style),
      startAngle(3.f * kPi / 4.f), rangeAngle(3.f * kPi / 2.f)
{
}

void CKnob::setHandleBitmap(CBitmap* bitmap)
{
    handleBitmap = bitmap;
    invalid();
}

float CKnob::valueToAngle(float v) const
{
    float range = getRange();
    float n = range == 0.f ? 0.f : (v - vmin) / range;
    return startAngle + n * rangeAngle;
}

CPoint CKnob::valueToPoint(float v) const
{
    const float a = valueToAngle(v);
    const CCoord cx = size.getWidth() / 2;
    const CCoord cy = size.getHeight() / 2;
    return CPoint(cx + std::cos(a) * (cx - inset), cy + std::sin(a) * (cy - inset));
}

float CKnob::angleToValue(const CPoint& local) const
{
    const CCoord dx = local.x - size.getWidth() / 2;
    const CCoord dy = local.y - size.getHeight() / 2;
    float a = static_cast<float>(std::atan2(dy, dx));
    // Bring the angle into [startAngle, startAngle + 2 pi).
    while (a < startAngle)
        a += 2.f * kPi;
    while (a >= startAngle + 2.f * kPi)
        a -= 2.f * kPi;
    float n = (a - startAngle) / rangeAngle;
    if (n > 1.f) {
        // In the dead zone the nearer end wins.
        n = (a - startAngle - rangeAngle) < (2.f * kPi - (a - startAngle)) ? 1.f : 0.f;
    }
    return vmin + n * getRange();
}

void CKnob::draw(CDrawContext* context)
{
    if (background)
        context->drawBitmap(background, size, offset);
    const CPoint tip = valueToPoint(value);
    if (handleBitmap && handleBitmap->getSurface()) {
        const CCoord w = handleBitmap->getWidth();
        const CCoord h = handleBitmap->getHeight();
        CRect hr(size.left + tip.x - w / 2, size.top + tip.y - h / 2, 0, 0);
        hr.setWidth(w).setHeight(h);
        context->drawBitmap(handleBitmap, hr);
    } else {
        const CPoint centre(size.left + size.getWidth() / 2, size.top + size.getHeight() / 2);
        const CPoint end(size.left + tip.x, size.top + tip.y);
        context->drawLine(CPoint(centre.x + 1, centre.y + 1), CPoint(end.x + 1, end.y + 1), colorShadowHandle,
                          handleLineWidth);
        context->drawLine(centre, end, colorHandle, handleLineWidth);
    }
    dirty = false;
}

void CKnob::resetToDefault()
{
    beginEdit();
    value = defaultValue;
    bounceValue();
    invalid();
    valueChanged();
    endEdit();
}

CMouseEventResult CKnob::onMouseDown(CPoint& where, const CButtonState& buttons)
{
    if (!buttons.isLeftButton())
        return kMouseEventNotHandled;
    if (dragging) {
        // The press of a double-click arrives while the first one's drag
        // has ended; should a release have been lost, end that gesture now.
        dragging = false;
        endEdit();
    }
    if ((buttons.getModifierState() & kDefaultValueModifier) != 0 || buttons.isDoubleClick()) {
        resetToDefault();
        // The release still comes here, so views that show something while
        // the knob is held can hide it again.
        resetPress = true;
        return kMouseEventHandled;
    }
    resetPress = false;
    beginEdit();
    dragging = true;
    firstPoint = where;
    lastPoint = where;
    entryValue = value;
    fineDrag = (buttons.getModifierState() & kZoomModifier) != 0;
    dragMode = getFrame() ? getFrame()->getKnobMode() : kCircularMode;
    if (dragMode != kLinearMode)
        return onMouseMoved(where, buttons);
    return kMouseEventHandled;
}

CMouseEventResult CKnob::onMouseMoved(CPoint& where, const CButtonState& buttons)
{
    if (!dragging || !buttons.isLeftButton())
        return resetPress && buttons.isLeftButton() ? kMouseEventHandled : kMouseEventNotHandled;
    float next;
    if (dragMode == kLinearMode) {
        const bool fine = (buttons.getModifierState() & kZoomModifier) != 0;
        if (fine != fineDrag) {
            // The distance so far keeps the scale it was made at: start
            // again from the last point, where the value stands now.
            fineDrag = fine;
            firstPoint = lastPoint;
            entryValue = value;
        }
        lastPoint = where;
        CCoord diff = (firstPoint.y - where.y) + (where.x - firstPoint.x);
        CCoord travel = kLinearTravel;
        if (fine)
            travel *= kFineFactor;
        next = entryValue + static_cast<float>(diff / travel) * getRange();
    } else {
        next = angleToValue(CPoint(where.x - size.left, where.y - size.top));
    }
    float old = value;
    value = next;
    bounceValue();
    if (value != old) {
        invalid();
        valueChanged();
    }
    return kMouseEventHandled;
}

CMouseEventResult CKnob::onMouseUp(CPoint&, const CButtonState&)
{
    if (resetPress) {
        resetPress = false;
        return kMouseEventHandled;
    }
    if (!dragging)
        return kMouseEventNotHandled;
    dragging = false;
    endEdit();
    return kMouseEventHandled;
}

bool CKnob::onWheel(const CPoint&, const float& distance, const CButtonState& buttons)
{
    if (!getMouseEnabled() || distance == 0.f || dragging)
        return false;
    float step = kWheelStep * getRange();
    if ((buttons.getModifierState() & kZoomModifier) != 0)
        step /= kFineFactor;
    beginEdit();
    const float old = value;
    value += distance * step;
    bounceValue();
    if (value != old) {
        invalid();
        valueChanged();
    }
    endEdit();
    return true;
}

} // namespace VSTGUI
