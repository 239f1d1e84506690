// Binds the controls of one tag to the controller's parameter object of that
// id: parameter changes set the controls, edits reach the controller.
#pragma once

#include <thread>
#include <vector>

#include "base/source/fobject.h"
#include "public.sdk/source/vst/vsteditcontroller.h"
#include "toolkit/ccontrol.h"
#include "toolkit/parameterupdatequeue.h"

namespace VSTGUI {

class ParameterChangeListener : public Steinberg::FObject {
public:
    ParameterChangeListener(Steinberg::Vst::EditController* controller, Steinberg::Vst::Parameter* parameter);
    // Changes made on a thread other than uiThread go through the queue's
    // slot; the editor drains it and calls applyValue on its own thread.
    ParameterChangeListener(Steinberg::Vst::EditController* controller, Steinberg::Vst::Parameter* parameter,
                            ParameterUpdateQueue* queue, size_t slot, std::thread::id uiThread);
    ~ParameterChangeListener() override;

    void addControl(CControl* control);
    void removeControl(CControl* control);
    bool containsControl(CControl* control) const;
    bool hasControls() const { return !controls.empty(); }
    // Forgets every control without touching it (they are gone).
    void dropControls() { controls.clear(); }

    void beginEdit();
    void endEdit();
    void performEdit(Steinberg::Vst::ParamValue value);
    Steinberg::Vst::Parameter* getParameter() const { return parameter; }

    void PLUGIN_API update(Steinberg::FUnknown* changedUnknown, Steinberg::int32 message) override;
    // The editor's thread: sets the controls to a value taken from the queue.
    void applyValue(Steinberg::Vst::ParamValue value) { updateControlValue(value); }

    OBJ_METHODS(ParameterChangeListener, FObject)

private:
    void updateControlValue(Steinberg::Vst::ParamValue value);

    Steinberg::Vst::EditController* controller;
    Steinberg::Vst::Parameter* parameter;
    std::vector<CControl*> controls;
    ParameterUpdateQueue* queue = nullptr;
    size_t slot = 0;
    std::thread::id uiThread;
};

} // namespace VSTGUI
