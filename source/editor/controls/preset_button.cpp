#include "editor/controls/preset_button.h"

namespace VSTGUI {
namespace PRESET {

CPresetButton::CPresetButton(const CRect& r, int32_t t, int32_t count, const Segment& segmentTemplate,
                             IControlListener* l)
    : CSegmentButton(r, l, t), buttonListener(l), segmentCount(count), normalTemplate(segmentTemplate),
      saveTemplate(segmentTemplate)
{
    // In save mode every segment looks selected.
    saveTemplate.background = segmentTemplate.backgroundHighlighted;
    for (int32_t i = 0; i < segmentCount; ++i)
        addSegment(normalTemplate, kPushBack);
    if (buttonListener)
        buttonListener->controlTagDidChange(this);
}

CPresetButton::~CPresetButton()
{
    if (buttonListener)
        buttonListener->controlTagWillChange(this);
}

CMouseEventResult CPresetButton::onMouseDown(CPoint& where, const CButtonState& buttons)
{
    const uint32_t old = getSelectedSegment();
    const CMouseEventResult r = CSegmentButton::onMouseDown(where, buttons);
    if (getSelectedSegment() == old && segmentCount > 1) {
        beginEdit();
        setValue(static_cast<float>(old) / static_cast<float>(segmentCount - 1));
        invalid();
        valueChanged();
        endEdit();
        invalid();
    }
    return r;
}

void CPresetButton::rebuildSegments(const Segment& segmentTemplate)
{
    removeAllSegments();
    for (int32_t i = 0; i < segmentCount; ++i)
        addSegment(segmentTemplate, kPushBack);
    invalid();
}

} // namespace PRESET
} // namespace VSTGUI
