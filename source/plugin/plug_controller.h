// The plug-in's edit controller: the nine host parameters, the processor's
// state adopted from its stream, and the editor view.
#pragma once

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
    IPlugView* PLUGIN_API createView(FIDString name) SMTG_OVERRIDE;

private:
    bool isKnownId(Vst::ParamID tag);
    // The editor for this controller (see plug_controller_view.cpp).
    IPlugView* createEditor();
};

} // namespace HelloWorld
} // namespace Steinberg
