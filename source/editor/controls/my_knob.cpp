#include "editor/controls/my_knob.h"

#include "toolkit/cframe.h"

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
    hideTimer.stop();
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

void MyKnob::showDisplay()
{
    if (display) {
        display->setTransparency(false);
        display->setFontColor(savedFontColor);
    }
}

void MyKnob::hideDisplay()
{
    if (display) {
        display->setTransparency(true);
        display->setFontColor(kTransparentCColor);
    }
}

CMouseEventResult MyKnob::onMouseDown(CPoint& where, const CButtonState& buttons)
{
    if (handleHighlight)
        setHandleBitmap(handleHighlight);
    invalid();
    showDisplay();
    wheelTicksLeft = 0;
    held = buttons.isLeftButton();
    if (buttons.isRightButton()) {
        if (CFrame* frame = getFrame()) {
            if (VSTGUIEditorInterface* editor = frame->getEditor()) {
                const CPoint at = localToFrame(where);
                remember();
                editor->showParameterContextMenu(getTag(), at.x, at.y);
                // The host may have closed the editor from its menu: then
                // this knob may be gone after forget, and the click ends.
                const bool closed = !isAttached();
                forget();
                if (closed)
                    return kMouseEventHandled;
            }
        }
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
    held = false;
    hideDisplay();
    return CKnob::onMouseUp(where, buttons);
}

bool MyKnob::onWheel(const CPoint& where, const float& distance, const CButtonState& buttons)
{
    if (!CKnob::onWheel(where, distance, buttons))
        return false;
    // A host that closed the editor on the edit has taken the display away.
    if (!display || held || !getFrame())
        return true;
    showDisplay();
    constexpr int kTickMs = 50;
    wheelTicksLeft = kWheelDisplayMs / kTickMs;
    // Stays registered until the knob is removed: hosts dislike timers
    // unregistered from inside their own callback.
    if (!hideTimer.isActive()) {
        CFrame* frame = getFrame();
        Steinberg::Linux::IRunLoop* loop = frame->getRunLoop();
        if (!loop || !hideTimer.startTimer(loop, kTickMs, [this] { onHideTimer(); })) {
            // Nothing would hide it again.
            wheelTicksLeft = 0;
            hideDisplay();
        }
    }
    return true;
}

void MyKnob::onHideTimer()
{
    if (wheelTicksLeft <= 0 || --wheelTicksLeft > 0 || held)
        return;
    hideDisplay();
}

bool MyKnob::removed(CView* parent)
{
    hideTimer.stop();
    wheelTicksLeft = 0;
    return CKnob::removed(parent);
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
