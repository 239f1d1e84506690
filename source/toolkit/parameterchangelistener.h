// Binds the controls of one tag to the controller's parameter object of that
// id: parameter changes set the controls, edits reach the controller.
#pragma once

#include <vector>

#include "base/source/fobject.h"
#include "public.sdk/source/vst/vsteditcontroller.h"
#include "toolkit/ccontrol.h"

namespace VSTGUI {

class ParameterChangeListener : public Steinberg::FObject {
public:
    ParameterChangeListener(Steinberg::Vst::EditController* controller, Steinberg::Vst::Parameter* parameter);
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

    OBJ_METHODS(ParameterChangeListener, FObject)

private:
    void updateControlValue(Steinberg::Vst::ParamValue value);

    Steinberg::Vst::EditController* controller;
    Steinberg::Vst::Parameter* parameter;
    std::vector<CControl*> controls;
};

} // namespace VSTGUI
