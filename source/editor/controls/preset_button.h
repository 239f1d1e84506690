// One segment per preset slot; a click on the selected slot sends it again.
#pragma once

#include "toolkit/csegmentbutton.h"

namespace VSTGUI {
namespace PRESET {

class CPresetButton : public CSegmentButton {
public:
    CPresetButton(const CRect& size, int32_t tag, int32_t count, const Segment& segmentTemplate,
                  IControlListener* listener);
    ~CPresetButton() override;

    CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;

    // Replaces every segment by a copy of the template; the selection stays.
    void rebuildSegments(const Segment& segmentTemplate);
    const Segment& getNormalTemplate() const { return normalTemplate; }
    const Segment& getSaveTemplate() const { return saveTemplate; }

private:
    IControlListener* buttonListener;
    int32_t segmentCount;
    Segment normalTemplate;
    Segment saveTemplate;
};

} // namespace PRESET
} // namespace VSTGUI
