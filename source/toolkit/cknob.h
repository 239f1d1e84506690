// A rotary control: a background bitmap and, on top, a pointer line or a
// handle bitmap at the angle of the value.
#pragma once

#include "toolkit/ccontrol.h"
#include "toolkit/vstguieditorinterface.h"

namespace VSTGUI {

class CKnob : public CControl {
public:
    enum DrawStyle { kLegacyHandleLineDrawing = 0 };

    CKnob(const CRect& size, IControlListener* listener, int32_t tag, CBitmap* background, CBitmap* handle,
          const CPoint& offset = CPoint(0, 0), int32_t drawStyle = kLegacyHandleLineDrawing);

    void draw(CDrawContext* context) override;
    CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;
    CMouseEventResult onMouseUp(CPoint& where, const CButtonState& buttons) override;
    CMouseEventResult onMouseMoved(CPoint& where, const CButtonState& buttons) override;
    // A notch moves 1/100 of the travel (1/1000 with the fine modifier) as one gesture.
    bool onWheel(const CPoint& where, const float& distance, const CButtonState& buttons) override;

    void setHandleBitmap(CBitmap* bitmap);
    CBitmap* getHandleBitmap() const { return handleBitmap; }
    void setColorHandle(const CColor& c) { colorHandle = c; invalid(); }
    const CColor& getColorHandle() const { return colorHandle; }
    void setColorShadowHandle(const CColor& c) { colorShadowHandle = c; invalid(); }
    const CColor& getColorShadowHandle() const { return colorShadowHandle; }
    void setHandleLineWidth(CCoord w) { handleLineWidth = w; invalid(); }
    CCoord getHandleLineWidth() const { return handleLineWidth; }
    void setStartAngle(float radians) { startAngle = radians; }
    float getStartAngle() const { return startAngle; }
    void setRangeAngle(float radians) { rangeAngle = radians; }
    float getRangeAngle() const { return rangeAngle; }
    void setInsetValue(CCoord v) { inset = v; }

    // Angle of the value in radians, clockwise on screen from the positive x axis.
    float valueToAngle(float v) const;
    // Pointer tip relative to the knob's top-left corner.
    CPoint valueToPoint(float v) const;

    // Pixels of linear travel for the whole range.
    static constexpr CCoord kLinearTravel = 200.0;
    static constexpr float kWheelStep = 0.01f;
    static constexpr float kFineFactor = 10.f;

protected:
    float angleToValue(const CPoint& local) const;
    // Sets the default value as one complete gesture.
    void resetToDefault();

    SharedPointer<CBitmap> handleBitmap;
    CPoint offset;
    int32_t drawStyle;
    CColor colorHandle = kWhiteCColor;
    CColor colorShadowHandle = kGreyCColor;
    CCoord handleLineWidth = 1.0;
    CCoord inset = 3.0;
    float startAngle;
    float rangeAngle;

private:
    int32_t dragMode = kCircularMode;
    bool dragging = false;
    // A reset press: its release ends nothing.
    bool resetPress = false;
    bool fineDrag = false;
    CPoint firstPoint;
    CPoint lastPoint;
    float entryValue = 0.f;
};

} // namespace VSTGUI
