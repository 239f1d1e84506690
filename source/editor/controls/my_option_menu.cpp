#include "editor/controls/my_option_menu.h"

namespace VSTGUI {
namespace MYMENU {

CMyOptionMenu::CMyOptionMenu(const CRect& r, IControlListener* l, const CParamSpec& record, const MenuStyle* menuStyle,
                             CBitmap* bg, CBitmap* bgOpen)
    : COptionMenu(r, l, record.paramId, bg, bgOpen, menuStyle->style), spec(record)
{
    setFont(menuStyle->font);
    setFontColor(menuStyle->fontColor);
    if (listener)
        listener->controlTagDidChange(this);
}

CMyOptionMenu::~CMyOptionMenu()
{
    if (listener)
        listener->controlTagWillChange(this);
}

void CMyOptionMenu::setValue(float x)
{
    CControl::setValue(spec.toNormalized(x));
    setCurrent(static_cast<int32_t>(x + 0.5f), true);
}

void CMyOptionMenu::setValueNormalized(float n) { setValue(spec.toPlain(n)); }

void CMyOptionMenu::syncCurrentEntry()
{
    setCurrent(static_cast<int32_t>(spec.toPlain(spec.currentValue) + 0.5f), true);
}

} // namespace MYMENU
} // namespace VSTGUI
