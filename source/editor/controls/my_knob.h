// A parameter knob whose value display shows only while it is held.
#pragma once

#include "editor/controls/knob_styles.h"
#include "params/param_spec.h"
#include "toolkit/cknob.h"
#include "toolkit/cparamdisplay.h"
#include "toolkit/x11_run_loop.h"

namespace VSTGUI {

class MyKnob : public CKnob {
public:
    MyKnob(const CRect& size, IControlListener* listener, const CParamSpec& record, CBitmap* background,
           const KnobHandleStyle* handleStyle, CBitmap* handleNormal, CBitmap* handleHighlight);
    ~MyKnob() override;

    CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;
    CMouseEventResult onMouseUp(CPoint& where, const CButtonState& buttons) override;
    CMouseEventResult onMouseEntered(CPoint& where, const CButtonState& buttons) override;
    CMouseEventResult onMouseExited(CPoint& where, const CButtonState& buttons) override;
    void setValue(float v) override;
    // Shows the value for a moment after each notch.
    bool onWheel(const CPoint& where, const float& distance, const CButtonState& buttons) override;
    bool removed(CView* parent) override;

    // The display turns invisible until the knob is pressed.
    void setDisplay(CParamDisplay* d);
    CParamDisplay* getDisplay() const { return display; }

    static constexpr int kWheelDisplayMs = 800;

private:
    void showDisplay();
    void hideDisplay();
    void onHideTimer();

    CBitmap* handleNormal;
    CBitmap* handleHighlight;
    CParamSpec spec;
    CParamDisplay* display = nullptr;
    CColor savedFontColor = kTransparentCColor;
    float lastValue = -1.f;
    bool ownsHandles = false;
    bool held = false;
    // Counts down the wheel's display time in ticks of the hide timer.
    int wheelTicksLeft = 0;
    X11::RunLoopRegistration hideTimer;
};

} // namespace VSTGUI
