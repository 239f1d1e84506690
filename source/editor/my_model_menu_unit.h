// The model menu with its "Mode" label below.
#pragma once

#include "editor/controls/my_option_menu.h"
#include "toolkit/cviewcontainer.h"

namespace VSTGUI {
class CMyVST3Editor;
}

class CMyModelMenuUnit : public VSTGUI::CViewContainer {
public:
    // anchor: x is the centre, y the top.
    CMyModelMenuUnit(const VSTGUI::CPoint& anchor, const CParamSpec& record, VSTGUI::CMyVST3Editor* editor,
                     VSTGUI::CBitmap* menuBackground, VSTGUI::CBitmap* menuBackgroundOpen);
    ~CMyModelMenuUnit() override;

    VSTGUI::MYMENU::CMyOptionMenu* getMenu() const { return menu; }

private:
    VSTGUI::MYMENU::CMyOptionMenu* menu;
};
