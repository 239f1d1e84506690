// A two-state button drawn from a bitmap of two frames stacked vertically:
// the top frame when off, the bottom one when on.
#pragma once

#include "toolkit/ccontrol.h"

namespace VSTGUI {

class COnOffButton : public CControl {
public:
    COnOffButton(const CRect& size, IControlListener* listener = nullptr, int32_t tag = -1,
                 CBitmap* background = nullptr, int32_t style = 0);

    void draw(CDrawContext* context) override;
    CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;
    CMouseEventResult onMouseUp(CPoint& where, const CButtonState& buttons) override;

    int32_t getStyle() const { return style; }

private:
    int32_t style;
    bool pressed = false;
};

} // namespace VSTGUI
