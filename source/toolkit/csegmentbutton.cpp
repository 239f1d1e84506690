#include "toolkit/csegmentbutton.h"

namespace VSTGUI {

CSegmentButton::CSegmentButton(const CRect& r, IControlListener* l, int32_t t) : CControl(r, l, t) {}

void CSegmentButton::addSegment(const Segment& segment, uint32_t index)
{
    if (index >= segments.size())
        segments.push_back(segment);
    else
        segments.insert(segments.begin() + index, segment);
    updateSegmentSizes();
    invalid();
}

void CSegmentButton::removeSegment(uint32_t index)
{
    if (index < segments.size())
        segments.erase(segments.begin() + index);
    updateSegmentSizes();
    invalid();
}

void CSegmentButton::removeAllSegments()
{
    segments.clear();
    invalid();
}

void CSegmentButton::setStyle(Style s)
{
    style = s;
    updateSegmentSizes();
    invalid();
}

void CSegmentButton::setViewSize(const CRect& rect, bool inv)
{
    CControl::setViewSize(rect, inv);
    updateSegmentSizes();
}

void CSegmentButton::updateSegmentSizes()
{
    if (segments.empty())
        return;
    const CCoord n = static_cast<CCoord>(segments.size());
    CCoord step = (style == Style::kHorizontal ? size.getWidth() : size.getHeight()) / n;
    for (size_t i = 0; i < segments.size(); ++i) {
        CRect r(0, 0, size.getWidth(), size.getHeight());
        if (style == Style::kHorizontal) {
            r.left = step * static_cast<CCoord>(i);
            r.right = r.left + step;
        } else {
            r.top = step * static_cast<CCoord>(i);
            r.bottom = r.top + step;
        }
        segments[i].rect = r;
    }
}

uint32_t CSegmentButton::getSelectedSegment() const
{
    if (segments.empty())
        return kPushBack;
    const float n = getValueNormalized() * static_cast<float>(segments.size() - 1);
    return static_cast<uint32_t>(n);
}

void CSegmentButton::setSelectedSegment(uint32_t index)
{
    if (index >= segments.size())
        return;
    const float n = segments.size() > 1 ? static_cast<float>(index) / static_cast<float>(segments.size() - 1) : 0.f;
    setValueNormalized(n);
    invalid();
}

uint32_t CSegmentButton::segmentAt(const CPoint& where) const
{
    const CPoint local(where.x - size.left, where.y - size.top);
    for (size_t i = 0; i < segments.size(); ++i)
        if (segments[i].rect.pointInside(local))
            return static_cast<uint32_t>(i);
    return kPushBack;
}

void CSegmentButton::draw(CDrawContext* context)
{
    const uint32_t selected = getSelectedSegment();
    for (size_t i = 0; i < segments.size(); ++i) {
        const Segment& s = segments[i];
        CRect r = s.rect;
        r.offset(size.left, size.top);
        const bool on = i == selected;
        CBitmap* bg = on ? s.backgroundHighlighted.get() : s.background.get();
        if (bg)
            context->drawBitmap(bg, CRect(r.getTopLeft(), CPoint(bg->getWidth(), bg->getHeight())));
        CBitmap* icon = on && s.iconHighlighted ? s.iconHighlighted.get() : s.icon.get();
        if (icon) {
            CRect ir(r.getCenter(), CPoint(icon->getWidth(), icon->getHeight()));
            ir.offset(-icon->getWidth() / 2, -icon->getHeight() / 2);
            context->drawBitmap(icon, ir);
        }
        if (!s.name.empty())
            context->drawString(s.name, r, kCenterText, kNormalFont, kBlackCColor);
    }
    context->frameRect(size, frameColor);
    dirty = false;
}

CMouseEventResult CSegmentButton::onMouseDown(CPoint& where, const CButtonState& buttons)
{
    if (!buttons.isLeftButton())
        return kMouseEventNotHandled;
    const uint32_t index = segmentAt(where);
    if (index != kPushBack && index != getSelectedSegment()) {
        beginEdit();
        setSelectedSegment(index);
        valueChanged();
        endEdit();
    }
    return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}

} // namespace VSTGUI
