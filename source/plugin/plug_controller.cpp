#include "plugin/plug_controller.h"

#include <cmath>
#include <cstring>

#include <base/source/fstreamer.h>

#include "params/param_spec.h"
#include "plugin/my_range_param.h"
#include "shell/registry.h"

namespace Steinberg {
namespace HelloWorld {

FUnknown* PlugController::createInstance(void* /*context*/)
{
    return static_cast<Vst::IEditController*>(new PlugController());
}

tresult PLUGIN_API PlugController::initialize(FUnknown* context)
{
    const tresult result = EditController::initialize(context);
    if (result != kResultOk)
        return result;
    const int32 count = get_param_count();
    for (int32 i = 0; i < count; ++i) {
        const CParamSpec* r = get_param_spec(i);
        if (!r)
            continue;
        auto* parameter = new CMyRangeParam(r);
        parameter->setPrecision(r->decimals);
        parameters.addParameter(parameter);
    }
    return kResultOk;
}

tresult PLUGIN_API PlugController::setComponentState(IBStream* state)
{
    if (!state)
        return kResultFalse;
    IBStreamer streamer(state, kLittleEndian);
    const int32 count = get_param_count();
    tresult result = kResultOk;
    for (int32 i = 0; i < count; ++i) {
        float value = 0;
        if (!streamer.readFloat(value))
            result = kResultFalse;
        else if (result == kResultOk && std::isfinite(value))
            result = setParamNormalized(static_cast<Vst::ParamID>(i), value);
    }
    return result;
}

tresult PLUGIN_API PlugController::setParamNormalized(Vst::ParamID tag, Vst::ParamValue value)
{
    // The base clamps to [0, 1] but would store a NaN as it comes.
    if (!std::isfinite(value))
        return kResultFalse;
    return EditController::setParamNormalized(tag, value);
}

IPlugView* PLUGIN_API PlugController::createView(FIDString name)
{
    if (!name || std::strcmp(name, "editor") != 0)
        return nullptr;
    return createEditor();
}

} // namespace HelloWorld
} // namespace Steinberg
