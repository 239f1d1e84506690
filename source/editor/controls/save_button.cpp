#include "editor/controls/save_button.h"

namespace VSTGUI {
namespace PRESET {

CSaveButton::CSaveButton(const CRect& r, int32_t t, CBitmap* bitmap, CPresetButton* presets, IControlListener* l)
    : COnOffButton(r, l, t, bitmap, 0), presetButton(presets), buttonListener(l)
{
    if (buttonListener)
        buttonListener->controlTagDidChange(this);
}

CSaveButton::~CSaveButton()
{
    if (buttonListener)
        buttonListener->controlTagWillChange(this);
}

void CSaveButton::setValue(float x)
{
    CControl::setValue(x);
    if (presetButton)
        presetButton->rebuildSegments(x == 0.f ? presetButton->getNormalTemplate() : presetButton->getSaveTemplate());
}

} // namespace PRESET
} // namespace VSTGUI
