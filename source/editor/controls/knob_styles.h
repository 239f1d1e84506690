// Style records read while a knob group is built.
#pragma once

#include "toolkit/cfont.h"
#include "toolkit/cgeometry.h"

namespace VSTGUI {

struct KnobDisplayStyle {
    float minValue;
    float maxValue;
    CFontRef font;
    CColor fontColor;
    CColor frameColor;
    CColor backColor;
};

struct KnobLabelStyle {
    const char* text; // null: the parameter's title
    CFontRef font;
    CColor fontColor;
    CColor frameColor;
    CColor backColor;
};

struct KnobHandleStyle {
    CColor handleColor;
    CColor shadowColor;
    double lineWidth;
};

} // namespace VSTGUI
