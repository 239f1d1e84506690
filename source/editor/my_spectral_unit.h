// The big "Frequency" knob group and the middle "Res N" and "Res W" groups.
#pragma once

#include "params/param_spec.h"
#include "toolkit/cviewcontainer.h"

namespace VSTGUI {
class CMyVST3Editor;
}

class MySpectralUnit : public VSTGUI::CViewContainer {
public:
    // records: "Att1", "Rel1", "Freq1".
    MySpectralUnit(const VSTGUI::CPoint& anchor, const CParamSpec* const records[3], VSTGUI::CMyVST3Editor* editor,
                   VSTGUI::CBitmap* background);
    ~MySpectralUnit() override;
};
