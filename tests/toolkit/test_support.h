// Small helpers shared by the toolkit tests.
#pragma once

#include <string>
#include <vector>

#include "toolkit/ccontrol.h"
#include "toolkit/cframe.h"
#include "toolkit/vstguieditorinterface.h"

namespace toolkit_test {

// Records what reaches a listener, in order.
class RecordingListener : public VSTGUI::IControlListener {
public:
    void valueChanged(VSTGUI::CControl* c) override { log.push_back("value " + std::to_string(c->getValue())); }
    void controlBeginEdit(VSTGUI::CControl* c) override { log.push_back("begin " + std::to_string(c->getTag())); }
    void controlEndEdit(VSTGUI::CControl* c) override { log.push_back("end " + std::to_string(c->getTag())); }
    std::vector<std::string> log;
};

// An editor interface that records the frame's edit calls and reports a knob mode.
class RecordingEditor : public VSTGUI::VSTGUIEditorInterface {
public:
    void beginEdit(int32_t index) override { log->push_back("frame begin " + std::to_string(index)); }
    void endEdit(int32_t index) override { log->push_back("frame end " + std::to_string(index)); }
    int32_t getKnobMode() const override { return knobMode; }
    std::vector<std::string>* log = nullptr;
    int32_t knobMode = VSTGUI::kCircularMode;
};

} // namespace toolkit_test
