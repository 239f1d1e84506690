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
    Vst::Parameter* adding = nullptr;
    try {
        const int32 count = get_param_count();
        for (int32 i = 0; i < count; ++i) {
            const CParamSpec* r = get_param_spec(i);
            if (!r)
                continue;
            adding = new (std::nothrow) CMyRangeParam(r);
            if (!adding) {
                parameters.removeAll();
                return kOutOfMemory;
            }
            adding->setPrecision(r->decimals);
            // One reference for the container, one held here until it is stored.
            adding->addRef();
            parameters.addParameter(adding);
            adding->release();
            adding = nullptr;
        }
    } catch (const std::bad_alloc&) {
        if (adding) {
            // The container takes its reference over as it stores the
            // parameter and drops it if storing throws; before that, the
            // reference is still here to drop.
            if (adding->getRefCount() > 1)
                adding->release();
            adding->release();
        }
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
    std::lock_guard<std::recursive_mutex> held(editMutex);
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
    std::lock_guard<std::recursive_mutex> held(editMutex);
    return EditController::setParamNormalized(tag, value);
}

Vst::ParamValue PLUGIN_API PlugController::getParamNormalized(Vst::ParamID tag)
{
    std::lock_guard<std::recursive_mutex> held(editMutex);
    return EditController::getParamNormalized(tag);
}

tresult PLUGIN_API PlugController::setComponentHandler(Vst::IComponentHandler* handler)
{
    std::lock_guard<std::recursive_mutex> held(editMutex);
    return EditController::setComponentHandler(handler);
}

tresult PLUGIN_API PlugController::setKnobMode(Vst::KnobMode mode)
{
    std::lock_guard<std::recursive_mutex> held(editMutex);
    return EditController::setKnobMode(mode);
}

IPlugView* PLUGIN_API PlugController::createView(FIDString name)
{
    if (!name || std::strcmp(name, "editor") != 0)
        return nullptr;
    // Memory running out gives no view, never an exception.
    try {
        return createEditor();
    } catch (...) {
        return nullptr;
    }
}

} // namespace HelloWorld
} // namespace Steinberg
