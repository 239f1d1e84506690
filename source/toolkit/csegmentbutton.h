// A row (or column) of segments of which one is selected; the value is the
// selected index over the segment count minus one.
#pragma once

#include <string>
#include <vector>

#include "toolkit/ccontrol.h"

namespace VSTGUI {

class CSegmentButton : public CControl {
public:
    enum class Style { kHorizontal, kVertical };

    struct Segment {
        std::string name;
        SharedPointer<CBitmap> icon;
        SharedPointer<CBitmap> iconHighlighted;
        SharedPointer<CBitmap> background;
        SharedPointer<CBitmap> backgroundHighlighted;
        int32_t iconPosition = 0;
        CRect rect;
    };
    using Segments = std::vector<Segment>;
    static constexpr uint32_t kPushBack = 0xFFFFFFFFu;

    CSegmentButton(const CRect& size, IControlListener* listener = nullptr, int32_t tag = -1);

    void addSegment(const Segment& segment, uint32_t index = kPushBack);
    void removeSegment(uint32_t index);
    void removeAllSegments();
    const Segments& getSegments() const { return segments; }

    void setStyle(Style s);
    Style getStyle() const { return style; }
    void setFrameColor(const CColor& c) { frameColor = c; invalid(); }
    const CColor& getFrameColor() const { return frameColor; }

    uint32_t getSelectedSegment() const;
    void setSelectedSegment(uint32_t index);
    // Segment under a point in parent coordinates, or kPushBack.
    uint32_t segmentAt(const CPoint& where) const;

    void setViewSize(const CRect& rect, bool invalid = true) override;
    void draw(CDrawContext* context) override;
    CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;

protected:
    void updateSegmentSizes();

    Segments segments;
    Style style = Style::kHorizontal;
    CColor frameColor = kBlackCColor;
};

} // namespace VSTGUI
