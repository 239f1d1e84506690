// The row of preset buttons, the save button beside it and the "Presets"
// label below.
#pragma once

#include "editor/controls/preset_button.h"
#include "editor/controls/save_button.h"
#include "params/param_spec.h"
#include "toolkit/ctextlabel.h"
#include "toolkit/cviewcontainer.h"

namespace VSTGUI {
namespace PRESET {

struct PresetTitleStyle {
    const char* text;
    CFontRef font;
    CColor fontColor;
    CColor frameColor;
    CColor backColor;
};

struct PresetPanelMetrics {
    double buttonGap;
    double saveGap;
    double labelGap;
};

struct PresetPanelBitmaps {
    CBitmap* buttonOff;
    CBitmap* buttonOn;
    CBitmap* saveBitmap;
};

class CPresetPanel : public CViewContainer {
public:
    // anchor: x is the centre of the preset row, y the top.
    // records: "Preset", "Save".
    CPresetPanel(const CPoint& anchor, const PresetPanelMetrics* metrics, int32_t count,
                 const PresetTitleStyle* title, const CParamSpec* const records[2], IControlListener* listener,
                 const PresetPanelBitmaps* bitmaps);
    ~CPresetPanel() override;

    CPresetButton* getPresetButton() const { return presetButton; }
    CSaveButton* getSaveButton() const { return saveButton; }

private:
    CPresetButton* presetButton;
    CSaveButton* saveButton;
};

} // namespace PRESET
} // namespace VSTGUI
