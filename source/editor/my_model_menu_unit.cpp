#include "editor/my_model_menu_unit.h"

#include "editor/my_vst3_editor.h"
#include "toolkit/ctextlabel.h"

using namespace VSTGUI;

CMyModelMenuUnit::CMyModelMenuUnit(const CPoint& anchor, const CParamSpec& record, CMyVST3Editor* editor,
                                   CBitmap* menuBackground, CBitmap* menuBackgroundOpen)
    : CViewContainer(CRect())
{
    const CCoord bw = menuBackground ? menuBackground->getWidth() : 0;
    const CCoord bh = menuBackground ? menuBackground->getHeight() : 0;
    const CRect r(CPoint(anchor.x - bw / 2, anchor.y), CPoint(bw, bh + 15 + 1));
    setTransparency(true);
    setViewSize(r);
    setMouseableArea(r);

    const MYMENU::MenuStyle style{kBottom, kNormalFont, CColor(0, 0, 0, 255)};
    menu = new MYMENU::CMyOptionMenu(CRect(0, 0, bw, bh), editor, record, &style, menuBackground,
                                     menuBackgroundOpen);
    menu->addEntry("Rirer Odo", 0);
    menu->addEntry("Rusty Tin", 1);
    menu->addEntry("Cosmic Interference", 2);
    menu->addEntry("Cosmic Defect", 3);
    menu->addEntry("Pixel Dancer", static_cast<int32_t>(record.maxValue));
    menu->syncCurrentEntry();
    addView(menu);
    menu->setDirty(true);

    const CCoord c = bw / 2;
    auto* label = new CTextLabel(CRect(c - 35, bh + 1, c + 35, bh + 16), nullptr, nullptr, 0);
    label->setTextTruncateMode(CTextLabel::kTruncateTail);
    label->setText("Mode");
    label->setFontColor(CColor(0, 0, 0, 255));
    label->setFont(kNormalFontSmall);
    label->setFrameColor(kTransparentCColor);
    label->setBackColor(kTransparentCColor);
    addView(label);
    label->setDirty(true);
}

CMyModelMenuUnit::~CMyModelMenuUnit()
{
    removeView(menu);
}
