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
    tresult PLUGIN_API setParamNormalized(Vst::ParamID tag, Vst::ParamValue value) SMTG_OVERRIDE;
    IPlugView* PLUGIN_API createView(FIDString name) SMTG_OVERRIDE;

private:
    // The editor for this controller (see plug_controller_view.cpp).
    IPlugView* createEditor();
};

} // namespace HelloWorld
} // namespace Steinberg
