// The plug-in's edit controller: the nine host parameters, the processor's
// state adopted from its stream, and the editor view.
#pragma once

#include <mutex>

#include <public.sdk/source/vst/vsteditcontroller.h>

namespace Steinberg {
namespace HelloWorld {

class PlugController : public Vst::EditController {
public:
    static FUnknown* createInstance(void* context);

    tresult PLUGIN_API initialize(FUnknown* context) SMTG_OVERRIDE;
    tresult PLUGIN_API setComponentState(IBStream* state) SMTG_OVERRIDE;
    // Indexes and ids outside the table answer kInvalidArgument.
    tresult PLUGIN_API getParameterInfo(int32 paramIndex, Vst::ParameterInfo& info) SMTG_OVERRIDE;
    tresult PLUGIN_API getParamStringByValue(Vst::ParamID tag, Vst::ParamValue valueNormalized,
                                             Vst::String128 string) SMTG_OVERRIDE;
    tresult PLUGIN_API getParamValueByString(Vst::ParamID tag, Vst::TChar* string,
                                             Vst::ParamValue& valueNormalized) SMTG_OVERRIDE;
    tresult PLUGIN_API setParamNormalized(Vst::ParamID tag, Vst::ParamValue value) SMTG_OVERRIDE;
    Vst::ParamValue PLUGIN_API getParamNormalized(Vst::ParamID tag) SMTG_OVERRIDE;
    tresult PLUGIN_API setComponentHandler(Vst::IComponentHandler* handler) SMTG_OVERRIDE;
    tresult PLUGIN_API setKnobMode(Vst::KnobMode mode) SMTG_OVERRIDE;
    IPlugView* PLUGIN_API createView(FIDString name) SMTG_OVERRIDE;

    // A host without a run loop gets the editor run by a thread of its own,
    // which holds this lock while it runs it; the calls above that the
    // editor shares with the host take it too. Uncontended otherwise.
    std::recursive_mutex& editLock() { return editMutex; }

private:
    bool isKnownId(Vst::ParamID tag);
    // The editor for this controller (see plug_controller_view.cpp).
    IPlugView* createEditor();

    std::recursive_mutex editMutex;
};

} // namespace HelloWorld
} // namespace Steinberg
