#include "toolkit/conoffbutton.h"

namespace VSTGUI {

COnOffButton::COnOffButton(const CRect& r, IControlListener* l, int32_t t, CBitmap* bg, int32_t s)
    : CControl(r, l, t, bg), style(s)
{
}

void COnOffButton::draw(CDrawContext* context)
{
    if (background) {
        const CCoord frameHeight = background->getHeight() / 2;
        context->drawBitmap(background, size, CPoint(0, value == vmax ? frameHeight : 0));
    }
    dirty = false;
}

CMouseEventResult COnOffButton::onMouseDown(CPoint&, const CButtonState& buttons)
{
    if (!buttons.isLeftButton())
        return kMouseEventNotHandled;
    pressed = true;
    return kMouseEventHandled;
}

CMouseEventResult COnOffButton::onMouseUp(CPoint& where, const CButtonState&)
{
    if (!pressed)
        return kMouseEventNotHandled;
    pressed = false;
    if (size.pointInside(where)) {
        beginEdit();
        value = value == vmax ? vmin : vmax;
        invalid();
        valueChanged();
        endEdit();
    }
    return kMouseEventHandled;
}

} // namespace VSTGUI
