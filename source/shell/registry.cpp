#include "shell/registry.h"

#include <cstring>

#include "params/param_spec.h"

namespace {

struct Registry {
    bool registered;
    int32_t registrationStatus;
    uint8_t inputCount;
    uint8_t outputCount;
    uint8_t channelCount;
    char productName[16];
    char version[16];
    char processorCid[33];
    char controllerCid[33];
    int32_t pluginCode;

    module_entry_t modules[kMaxModules];
    int32_t moduleCount;
    buffer_range_t rangePool[kMaxRanges];
    int32_t rangeCount;
    unit_entry_t units[kMaxUnits];
    int32_t unitCount;
    CParamSpec* params[kMaxParams];
    int32_t paramCount;

    bool hasPresetable;
    int32_t presetSlotCount;
    int32_t presetableCount;
    int32_t presetValueTotal;
    int32_t presetableIds[kMaxParams];
    int32_t presetParamId;
    int32_t saveParamId;
};

Registry gRegistry; // zero-initialised at load

void copyText(char* dst, size_t capacity, const char* src)
{
    std::memset(dst, 0, capacity);
    if (src)
        std::strncpy(dst, src, capacity - 1);
}

// Gives the record the next host id and files it in the preset bookkeeping.
void enterParam(CParamSpec& spec)
{
    const int32_t id = gRegistry.paramCount++;
    spec.paramId = id;
    gRegistry.params[id] = &spec;
    if (spec.isPresetable) {
        gRegistry.hasPresetable = true;
        gRegistry.presetableIds[gRegistry.presetableCount++] = id;
        gRegistry.presetSlotCount = static_cast<int32_t>(spec.presetCount);
        gRegistry.presetValueTotal += static_cast<int32_t>(spec.presetCount);
    } else if (spec.shortId[0] == 'P') {
        gRegistry.presetParamId = id;
    } else if (spec.shortId[0] == 'S') {
        gRegistry.saveParamId = id;
    }
}

} // namespace

int32_t register_plugin_info(uint8_t inputCount, uint8_t outputCount, const plugin_info_t& info)
{
    gRegistry.inputCount = inputCount;
    gRegistry.outputCount = outputCount;
    copyText(gRegistry.productName, sizeof gRegistry.productName, info.name);
    copyText(gRegistry.version, sizeof gRegistry.version, info.version);
    copyText(gRegistry.processorCid, sizeof gRegistry.processorCid, info.processorCid);
    copyText(gRegistry.controllerCid, sizeof gRegistry.controllerCid, info.controllerCid);
    gRegistry.pluginCode = info.code;
    return 0;
}

void set_channel_count(uint8_t count)
{
    gRegistry.channelCount = count;
}

int32_t register_module_spec(CModuleSpec& spec)
{
    if (gRegistry.moduleCount >= kMaxModules)
        return 1;
    const int32_t rangeCount = spec.getRangeCount();
    // An entry without its ranges would send the engine to channels nobody
    // set up: such a module is refused, not entered.
    if (rangeCount < 0 || (rangeCount > 0 && (!spec.getRanges() || gRegistry.rangeCount + rangeCount > kMaxRanges)))
        return 1;
    module_entry_t& entry = gRegistry.modules[gRegistry.moduleCount];
    entry.fxns = spec.getFxns();
    entry.frameSize = spec.getFrameSize();
    entry.rangeCount = rangeCount;
    entry.ranges = nullptr;
    if (rangeCount > 0) {
        buffer_range_t* dst = &gRegistry.rangePool[gRegistry.rangeCount];
        std::memcpy(dst, spec.getRanges(), sizeof(buffer_range_t) * static_cast<size_t>(rangeCount));
        gRegistry.rangeCount += rangeCount;
        entry.ranges = dst;
    }
    entry.createSpec = spec.getCreateSpec();
    spec.setIndex(gRegistry.moduleCount);
    ++gRegistry.moduleCount;
    return 0;
}

int32_t register_control_unit(CAudioControlUnit& unit)
{
    if (gRegistry.unitCount >= kMaxUnits)
        return 1;
    int32_t status = 0;
    const int32_t number = gRegistry.unitCount;
    gRegistry.units[number].createUnit = unit.getCreateUnit();
    unit.setIndex(number);
    for (int32_t i = 0; i < unit.getParamCount(); ++i) {
        if (gRegistry.paramCount >= kMaxParams) {
            status = 1;
            continue;
        }
        CParamSpec* spec = unit.getParamSpec(i);
        if (!spec) {
            status = 1;
            continue;
        }
        spec->unitIndex = number;
        spec->indexInUnit = i;
        enterParam(*spec);
    }
    ++gRegistry.unitCount;
    return status;
}

int32_t register_param_spec(CParamSpec& spec)
{
    if (gRegistry.paramCount >= kMaxParams)
        return 1;
    spec.unitIndex = -1;
    spec.indexInUnit = -1;
    enterParam(spec);
    return 0;
}

void mark_registered() { gRegistry.registered = true; }

int32_t register_once(int32_t (*registerAll)())
{
    if (!gRegistry.registered) {
        gRegistry.registrationStatus = registerAll && registerAll() == 0 ? 0 : 1;
        gRegistry.registered = true;
    }
    return gRegistry.registrationStatus;
}
bool is_registered() { return gRegistry.registered; }

const char* get_product_name() { return gRegistry.registered ? gRegistry.productName : ""; }
const char* get_version() { return gRegistry.registered ? gRegistry.version : ""; }
const char* get_processor_cid() { return gRegistry.registered ? gRegistry.processorCid : ""; }
const char* get_controller_cid() { return gRegistry.registered ? gRegistry.controllerCid : ""; }
int32_t get_plugin_code() { return gRegistry.registered ? gRegistry.pluginCode : 0; }
int32_t get_input_count() { return gRegistry.registered ? gRegistry.inputCount : 0; }
int32_t get_output_count() { return gRegistry.registered ? gRegistry.outputCount : 0; }
int32_t get_param_count() { return gRegistry.registered ? gRegistry.paramCount : 0; }

CParamSpec* get_param_spec(int32_t id)
{
    if (!gRegistry.registered || id < 0 || id >= gRegistry.paramCount)
        return nullptr;
    return gRegistry.params[id];
}

CParamSpec* find_param_spec(const char* shortId)
{
    if (!gRegistry.registered || !shortId)
        return nullptr;
    CParamSpec* found = nullptr;
    for (int32_t id = 0; id < gRegistry.paramCount; ++id)
        if (std::strncmp(gRegistry.params[id]->shortId, shortId, sizeof gRegistry.params[id]->shortId) == 0)
            found = gRegistry.params[id];
    return found;
}

int32_t get_channel_count() { return gRegistry.channelCount; }
int32_t get_module_count() { return gRegistry.moduleCount; }

const module_entry_t* get_module_entry(int32_t position)
{
    if (position < 0 || position >= gRegistry.moduleCount)
        return nullptr;
    return &gRegistry.modules[position];
}

int32_t get_range_count() { return gRegistry.rangeCount; }
int32_t get_unit_count() { return gRegistry.unitCount; }

const unit_entry_t* get_unit_entry(int32_t number)
{
    if (number < 0 || number >= gRegistry.unitCount)
        return nullptr;
    return &gRegistry.units[number];
}

bool has_presetable_params() { return gRegistry.hasPresetable; }
int32_t get_preset_slot_count() { return gRegistry.presetSlotCount; }
int32_t get_preset_value_total() { return gRegistry.presetValueTotal; }
int32_t get_presetable_count() { return gRegistry.presetableCount; }

int32_t get_presetable_id(int32_t i)
{
    if (i < 0 || i >= gRegistry.presetableCount)
        return -1;
    return gRegistry.presetableIds[i];
}

int32_t get_preset_param_id() { return gRegistry.presetParamId; }
int32_t get_save_param_id() { return gRegistry.saveParamId; }

void registry_clear_for_tests()
{
    gRegistry = Registry{};
}
