// The info button: a menu with the version line and the contact address;
// choosing the address opens the e-mail link.
#pragma once

#include "toolkit/coptionmenu.h"

namespace VSTGUI {
namespace MYMENU {

class CMyInfoMenu : public COptionMenu {
public:
    static constexpr int kLinkCapacity = 40;

    CMyInfoMenu(const CRect& size, IControlListener* listener, const char* link, int32_t triggerIndex,
                CBitmap* background, CBitmap* backgroundOpen);
    ~CMyInfoMenu() override;

    void setValue(float x) override;
    // Not a choice of values: the wheel does nothing here.
    bool onWheel(const CPoint&, const float&, const CButtonState&) override { return false; }

    const char16_t* getLinkTarget() const { return linkTarget; }
    int32_t getTriggerIndex() const { return triggerIndex; }

private:
    int32_t triggerIndex;
    char16_t linkTarget[kLinkCapacity] = {};
};

} // namespace MYMENU
} // namespace VSTGUI
