#include "plugin/plug_controller.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include <base/source/fstreamer.h>

#include <pluginterfaces/base/ustring.h>

#include "engine/model_table.h"
#include "params/param_spec.h"
#include "params/params.h"
#include "plugin/bypass_param.h"
#include "plugin/model_param.h"
#include "plugin/my_range_param.h"
#include "shell/registry.h"

namespace Steinberg {
namespace HelloWorld {

namespace {

// The factory slots are the host's programs.
constexpr Vst::ProgramListID kProgramListId = 1;

// "2 Rusty Tin": the slot's number and the model it starts with.
void programName(int32 slot, Vst::String128 name)
{
    char text[64] = "";
    const CParamSpec* model = get_param_spec(get_presetable_id(get_presetable_count() - 1));
    uint32 index = 0;
    if (model && model->presetCount > static_cast<uint32>(slot - 1))
        index = static_cast<uint32>(model->toPlain(model->presetValues[slot - 1]));
    std::snprintf(text, sizeof text, "%d %s", static_cast<int>(slot), kModels[index < kModelCount ? index : 0].name);
    UString(name, 128).fromAscii(text);
}

} // namespace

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
            adding = r == &paramModel() ? new (std::nothrow) CModelParam(r) : new (std::nothrow) CMyRangeParam(r);
            if (!adding) {
                parameters.removeAll();
                return kOutOfMemory;
            }
            adding->setPrecision(r->decimals);
            // Hosts offer the slots as programs through this one.
            if (r->paramId == get_preset_param_id()) {
                Vst::ParameterInfo& info = adding->getInfo();
                info.flags |= Vst::ParameterInfo::kIsProgramChange;
                info.stepCount = static_cast<int32>(r->maxValue - r->minValue);
            }
            // One reference for the container, one held here until it is stored.
            adding->addRef();
            parameters.addParameter(adding);
            adding->release();
            adding = nullptr;
        }
        if (count <= static_cast<int32>(kBypassParamId)) {
            adding = new (std::nothrow) Vst::Parameter(STR16("Bypass"), kBypassParamId, nullptr, 0.0, 1,
                                                       Vst::ParameterInfo::kCanAutomate | Vst::ParameterInfo::kIsBypass);
            if (!adding) {
                parameters.removeAll();
                return kOutOfMemory;
            }
            adding->addRef();
            parameters.addParameter(adding);
            adding->release();
            adding = nullptr;
        }
        slots.assign(static_cast<size_t>(get_preset_value_total()), 0.0f);
        const int32 width = get_presetable_count();
        for (int32 s = 0; s < get_preset_slot_count(); ++s)
            for (int32 i = 0; i < width; ++i)
                if (const CParamSpec* r = get_param_spec(get_presetable_id(i)))
                    slots[static_cast<size_t>(s * width + i)] = r->presetValues[s];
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


tresult PLUGIN_API PlugController::getUnitInfo(int32 unitIndex, Vst::UnitInfo& info)
{
    if (unitIndex != 0)
        return kResultFalse;
    info = {};
    info.id = Vst::kRootUnitId;
    info.parentUnitId = Vst::kNoParentUnitId;
    UString(info.name, 128).fromAscii("Root");
    info.programListId = programCount() > 0 ? kProgramListId : Vst::kNoProgramListId;
    return kResultTrue;
}

int32 PlugController::programCount() const
{
    const int32 preset = get_preset_param_id();
    return preset >= 0 && get_presetable_count() > 0 ? get_preset_slot_count() : 0;
}

int32 PLUGIN_API PlugController::getProgramListCount()
{
    return programCount() > 0 ? 1 : 0;
}

tresult PLUGIN_API PlugController::getProgramListInfo(int32 listIndex, Vst::ProgramListInfo& info)
{
    if (listIndex != 0 || programCount() <= 0)
        return kResultFalse;
    info = {};
    info.id = kProgramListId;
    UString(info.name, 128).fromAscii("Factory Presets");
    info.programCount = programCount();
    return kResultTrue;
}

tresult PLUGIN_API PlugController::getProgramName(Vst::ProgramListID listId, int32 programIndex,
                                                  Vst::String128 name)
{
    if (listId != kProgramListId || programIndex < 0 || programIndex >= programCount() || !name)
        return kResultFalse;
    programName(programIndex + 1, name);
    return kResultTrue;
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
    // The values are put in place: a restore loads and stores nothing.
    for (int32 i = 0; i < count; ++i) {
        float value = 0;
        if (!streamer.readFloat(value))
            result = kResultFalse;
        else if (result == kResultOk && std::isfinite(value))
            result = isKnownId(static_cast<Vst::ParamID>(i))
                         ? EditController::setParamNormalized(static_cast<Vst::ParamID>(i), value)
                         : kInvalidArgument;
    }
    presetSwitch.restored();
    // The slots follow when the stream has them; a stream of values alone
    // leaves them as they are.
    if (result == kResultOk) {
        std::vector<float> read(slots.size());
        bool whole = true;
        for (float& value : read)
            whole = whole && streamer.readFloat(value) && std::isfinite(value);
        if (whole)
            setSlotValues(read.data(), static_cast<int32>(read.size()));
    }
    return result;
}

void PlugController::setSlotValues(const float* values, int32 count)
{
    if (!values || count != static_cast<int32>(slots.size()))
        return;
    for (size_t k = 0; k < slots.size(); ++k)
        slots[k] = std::min(1.0f, std::max(0.0f, values[k]));
}

const float* PlugController::slotOf(Vst::ParamValue presetValue) const
{
    const CParamSpec* preset = get_param_spec(get_preset_param_id());
    const int32 width = get_presetable_count();
    if (!preset || width <= 0)
        return nullptr;
    const auto slot = static_cast<int32>(preset->toPlain(static_cast<float>(presetValue)));
    if (slot < 1 || static_cast<size_t>(slot * width) > slots.size())
        return nullptr;
    return slots.data() + static_cast<size_t>((slot - 1) * width);
}

void PlugController::applySlotAction(PresetSwitch::Action action, Vst::ParamValue presetValue)
{
    const float* slot = slotOf(presetValue);
    if (!slot || action == PresetSwitch::Action::none)
        return;
    const int32 width = get_presetable_count();
    if (action == PresetSwitch::Action::load) {
        for (int32 i = 0; i < width; ++i)
            EditController::setParamNormalized(static_cast<Vst::ParamID>(get_presetable_id(i)), slot[i]);
        return;
    }
    float* stored = slots.data() + (slot - slots.data());
    for (int32 i = 0; i < width; ++i)
        stored[i] = static_cast<float>(getParamNormalized(static_cast<Vst::ParamID>(get_presetable_id(i))));
    EditController::setParamNormalized(static_cast<Vst::ParamID>(get_save_param_id()), 0.0);
}

void PlugController::presetClicked(Vst::ParamValue value)
{
    const auto presetId = static_cast<Vst::ParamID>(get_preset_param_id());
    const auto saveId = static_cast<Vst::ParamID>(get_save_param_id());
    const CParamSpec* preset = get_param_spec(get_preset_param_id());
    if (!preset || !isKnownId(presetId))
        return;
    const bool again = preset->toPlain(static_cast<float>(value))
                           == preset->toPlain(static_cast<float>(getParamNormalized(presetId)))
                       && getParamNormalized(saveId) == 0.0;
    if (setParamNormalized(presetId, value) == kResultOk)
        performEdit(presetId, value);
    const float* slot = again ? slotOf(value) : nullptr;
    if (!slot)
        return;
    for (int32 i = 0; i < get_presetable_count(); ++i) {
        const auto id = static_cast<Vst::ParamID>(get_presetable_id(i));
        beginEdit(id);
        EditController::setParamNormalized(id, slot[i]);
        performEdit(id, slot[i]);
        endEdit(id);
    }
}

tresult PLUGIN_API PlugController::setParamNormalized(Vst::ParamID tag, Vst::ParamValue value)
{
    if (!isKnownId(tag))
        return kInvalidArgument;
    // The base clamps to [0, 1] but would store a NaN as it comes.
    if (!std::isfinite(value))
        return kResultFalse;
    std::lock_guard<std::recursive_mutex> editing(editMutex);
    value = std::min(1.0, std::max(0.0, value));
    const float held = static_cast<float>(getParamNormalized(tag));
    if (static_cast<int32>(tag) == get_save_param_id()) {
        presetSwitch.saveWritten(held, static_cast<float>(value));
    } else if (static_cast<int32>(tag) == get_preset_param_id()) {
        const CParamSpec* preset = get_param_spec(get_preset_param_id());
        const auto save = static_cast<float>(getParamNormalized(static_cast<Vst::ParamID>(get_save_param_id())));
        const PresetSwitch::Action action = preset
                                                ? presetSwitch.presetWritten(*preset, held, static_cast<float>(value), save)
                                                : PresetSwitch::Action::none;
        const tresult result = EditController::setParamNormalized(tag, value);
        applySlotAction(action, value);
        return result;
    }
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
