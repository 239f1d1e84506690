#include "plugin/plug_controller.h"

#include <cmath>
#include <cstring>
#include <new>

#include <base/source/fstreamer.h>

#include "params/param_spec.h"
#include "plugin/my_range_param.h"
#include "shell/registry.h"

namespace Steinberg {
namespace HelloWorld {

FUnknown* PlugController::createInstance(void* /*context*/)
{
    auto* controller = new (std::nothrow) PlugController();
    return controller ? static_cast<Vst::IEditController*>(controller) : nullptr;
}

tresult PLUGIN_API PlugController::initialize(FUnknown* context)
{
    const tresult result = EditController::initialize(context);
    if (result != kResultOk)
        return result;
    // The SDK's parameter container grows standard containers, which throw
    // when memory runs out; nothing may reach the host as an exception.
    try {
        const int32 count = get_param_count();
        for (int32 i = 0; i < count; ++i) {
            const CParamSpec* r = get_param_spec(i);
            if (!r)
                continue;
            auto* parameter = new (std::nothrow) CMyRangeParam(r);
            if (!parameter) {
                parameters.removeAll();
                return kOutOfMemory;
            }
            parameter->setPrecision(r->decimals);
            parameters.addParameter(parameter);
        }
    } catch (const std::bad_alloc&) {
        parameters.removeAll();
        return kOutOfMemory;
    }
    return kResultOk;
}

bool PlugController::isKnownId(Vst::ParamID tag)
{
    return getParameterObject(tag) != nullptr;
}

tresult PLUGIN_API PlugController::getParameterInfo(int32 paramIndex, Vst::ParameterInfo& info)
{
    // The base indexes its container with at(), which throws past the end.
    if (paramIndex < 0 || paramIndex >= getParameterCount())
        return kInvalidArgument;
    return EditController::getParameterInfo(paramIndex, info);
}

tresult PLUGIN_API PlugController::getParamStringByValue(Vst::ParamID tag, Vst::ParamValue valueNormalized,
                                                         Vst::String128 string)
{
    if (!isKnownId(tag) || !string || !std::isfinite(valueNormalized))
        return kInvalidArgument;
    return EditController::getParamStringByValue(tag, valueNormalized, string);
}

tresult PLUGIN_API PlugController::getParamValueByString(Vst::ParamID tag, Vst::TChar* string,
                                                         Vst::ParamValue& valueNormalized)
{
    if (!isKnownId(tag) || !string)
        return kInvalidArgument;
    return EditController::getParamValueByString(tag, string, valueNormalized);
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
    if (!isKnownId(tag))
        return kInvalidArgument;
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
