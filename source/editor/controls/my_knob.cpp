#include "editor/controls/my_knob.h"

namespace VSTGUI {

MyKnob::MyKnob(const CRect& r, IControlListener* l, const CParamSpec& record, CBitmap* bg,
               const KnobHandleStyle* handleStyle, CBitmap* normal, CBitmap* highlight)
    : CKnob(r, l, record.paramId, bg, normal, CPoint(0, 0), kLegacyHandleLineDrawing), handleNormal(normal),
      handleHighlight(highlight), spec(record)
{
    if (normal && highlight) {
        ownsHandles = true;
        normal->remember();
        highlight->remember();
    } else if (handleStyle) {
        setColorHandle(handleStyle->handleColor);
        setColorShadowHandle(handleStyle->shadowColor);
        setHandleLineWidth(handleStyle->lineWidth);
    } else {
        setColorHandle(CColor(0, 0, 0, 255));
        setColorShadowHandle(CColor(0, 0, 0, 0));
    }
    setValue(record.currentValue);
}

MyKnob::~MyKnob()
{
    if (ownsHandles) {
        handleNormal->forget();
        handleHighlight->forget();
    }
}

void MyKnob::setValue(float v)
{
    if (v != lastValue) {
        CControl::setValue(v);
        if (display) {
            display->setValue(spec.toPlain(v));
            display->setDirty(true);
        }
    }
    lastValue = v;
}

void MyKnob::setDisplay(CParamDisplay* d)
{
    display = d;
    savedFontColor = d->getFontColor();
    d->setTransparency(true);
    d->setFontColor(kTransparentCColor);
}

CMouseEventResult MyKnob::onMouseDown(CPoint& where, const CButtonState& buttons)
{
    if (handleHighlight)
        setHandleBitmap(handleHighlight);
    invalid();
    if (display) {
        display->setTransparency(false);
        display->setFontColor(savedFontColor);
    }
    return CKnob::onMouseDown(where, buttons);
}

CMouseEventResult MyKnob::onMouseUp(CPoint& where, const CButtonState& buttons)
{
    const bool inside = where.x >= size.left && where.x <= size.right && where.y >= size.top && where.y <= size.bottom;
    if (!inside) {
        if (handleNormal)
            setHandleBitmap(handleNormal);
        invalid();
    }
    if (display) {
        display->setTransparency(true);
        display->setFontColor(kTransparentCColor);
    }
    return CKnob::onMouseUp(where, buttons);
}

CMouseEventResult MyKnob::onMouseEntered(CPoint&, const CButtonState&)
{
    if (handleHighlight)
        setHandleBitmap(handleHighlight);
    invalid();
    return kMouseEventNotImplemented;
}

CMouseEventResult MyKnob::onMouseExited(CPoint&, const CButtonState&)
{
    if (handleNormal)
        setHandleBitmap(handleNormal);
    invalid();
    return kMouseEventNotImplemented;
}

} // namespace VSTGUI
