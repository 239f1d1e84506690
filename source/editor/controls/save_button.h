// Arms the next preset click to store instead of load.
#pragma once

#include "editor/controls/preset_button.h"
#include "toolkit/conoffbutton.h"

namespace VSTGUI {
namespace PRESET {

class CSaveButton : public COnOffButton {
public:
    CSaveButton(const CRect& size, int32_t tag, CBitmap* bitmap, CPresetButton* presetButton,
                IControlListener* listener);
    ~CSaveButton() override;

    // Also switches the preset segments between their normal and save look.
    void setValue(float x) override;

private:
    CPresetButton* presetButton;
    IControlListener* buttonListener;
};

} // namespace PRESET
} // namespace VSTGUI
