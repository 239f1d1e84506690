// The editor's controls as its inspection interface describes them.
#pragma once

#include <string>
#include <vector>

#include <pluginterfaces/gui/iplugview.h>

#include "gui_host.h"

namespace gui_test {

struct ControlLine {
    std::string className;
    int tag = 0;
    double value = 0;
    std::string text;
};

// Every control of the open frame, depth first in drawing order.
std::vector<ControlLine> listControls(GuiHost& host, Steinberg::IPlugView* view);
// The first control of the class (full name) and tag; null when there is none.
const ControlLine* findControl(const std::vector<ControlLine>& controls, const std::string& className, int tag);
// The knob's value display: the display that follows the knob in its group.
const ControlLine* knobDisplay(const std::vector<ControlLine>& controls, int tag);

} // namespace gui_test
