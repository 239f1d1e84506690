// The three small knob groups: "Intensity", "Mix", "Volume".
#pragma once

#include "params/param_spec.h"
#include "toolkit/cviewcontainer.h"

namespace VSTGUI {
class CMyVST3Editor;
}

class MyMixerUnit : public VSTGUI::CViewContainer {
public:
    // records: "Bal1", "GainIn1", "GainOut1".
    MyMixerUnit(const VSTGUI::CPoint& anchor, const CParamSpec* const records[3], VSTGUI::CMyVST3Editor* editor,
                VSTGUI::CBitmap* background);
    ~MyMixerUnit() override;
};
