// The model menu: entry index and parameter value converted through the
// parameter record.
#pragma once

#include "params/param_spec.h"
#include "toolkit/coptionmenu.h"

namespace VSTGUI {
namespace MYMENU {

struct MenuStyle {
    int32_t style;
    CFontRef font;
    CColor fontColor;
};

class CMyOptionMenu : public COptionMenu {
public:
    CMyOptionMenu(const CRect& size, IControlListener* listener, const CParamSpec& record, const MenuStyle* style,
                  CBitmap* background, CBitmap* backgroundOpen);
    ~CMyOptionMenu() override;

    // x is the entry index (the plain value).
    void setValue(float x) override;
    void setValueNormalized(float n) override;
    void syncCurrentEntry();

private:
    CParamSpec spec;
};

} // namespace MYMENU
} // namespace VSTGUI
