/*
 * Turns the editor's inspection text into ControlLine records and looks controls up in that list.
 * listControls asks the host for the view's inspection interface, has it write its description
 * into a 16 KiB buffer, releases it, then parses one control per line. findControl and knobDisplay
 * only search a list already parsed, so callers list once and query many times. A missing
 * inspection or a failing describeControls gives an empty list.
 */
#include "control_list.h"

#include <sstream>

namespace gui_test {

std::vector<ControlLine> listControls(GuiHost& host, Steinberg::IPlugView* view)
{
    std::vector<ControlLine> controls;
    VSTGUI::IEditorInspection* inspection = host.inspect(view);
    if (!inspection)
        return controls;
    std::vector<char> buffer(16384);
    const bool ok = inspection->describeControls(buffer.data(), static_cast<Steinberg::int32>(buffer.size())) ==
                    Steinberg::kResultOk;
    inspection->release();
    if (!ok)
        return controls;
    std::istringstream in(buffer.data());
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        ControlLine c;
        // The class name, tag and value are whitespace-separated fields; the rest of the line,
        // less its one leading space, is the text. For example, "VSTGUI::MyKnob 0 0.5 50 %" gives
        // the text "50 %".
        fields >> c.className >> c.tag >> c.value;
        std::getline(fields, c.text);
        if (!c.text.empty() && c.text[0] == ' ')
            c.text.erase(0, 1);
        controls.push_back(c);
    }
    return controls;
}

const ControlLine* findControl(const std::vector<ControlLine>& controls, const std::string& className, int tag)
{
    for (const auto& c : controls)
        if (c.className == className && c.tag == tag)
            return &c;
    return nullptr;
}

const ControlLine* knobDisplay(const std::vector<ControlLine>& controls, int tag)
{
    for (size_t i = 0; i + 1 < controls.size(); ++i)
        if (controls[i].className == "VSTGUI::MyKnob" && controls[i].tag == tag &&
            controls[i + 1].className == "VSTGUI::CParamDisplay")
            return &controls[i + 1];
    return nullptr;
}

} // namespace gui_test
