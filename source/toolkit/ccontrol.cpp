#include "toolkit/ccontrol.h"

#include "toolkit/cframe.h"

namespace VSTGUI {

int32_t CControl::kDefaultValueModifier = kControl;
int32_t CControl::kZoomModifier = kShift;

CControl::CControl(const CRect& r, IControlListener* l, int32_t t, CBitmap* bg)
    : CView(r), listener(l), tag(t)
{
    if (bg)
        setBackground(bg);
}

void CControl::setValue(float val)
{
    if (val < vmin)
        val = vmin;
    else if (val > vmax)
        val = vmax;
    value = val;
}

void CControl::setValueNormalized(float val)
{
    if (val > 1.f)
        val = 1.f;
    else if (val < 0.f)
        val = 0.f;
    setValue(vmin + getRange() * val);
}

float CControl::getValueNormalized() const
{
    float range = getRange();
    return range == 0.f ? 0.f : (value - vmin) / range;
}

void CControl::bounceValue()
{
    if (value > vmax)
        value = vmax;
    else if (value < vmin)
        value = vmin;
}

void CControl::setTag(int32_t val)
{
    if (listener)
        listener->controlTagWillChange(this);
    tag = val;
    if (listener)
        listener->controlTagDidChange(this);
}

void CControl::beginEdit()
{
    ++editing;
    if (listener)
        listener->controlBeginEdit(this);
    if (CFrame* frame = getFrame())
        frame->beginEdit(tag);
}

void CControl::endEdit()
{
    if (CFrame* frame = getFrame())
        frame->endEdit(tag);
    if (listener)
        listener->controlEndEdit(this);
    if (editing > 0)
        --editing;
}

void CControl::valueChanged()
{
    if (listener)
        listener->valueChanged(this);
}

} // namespace VSTGUI
