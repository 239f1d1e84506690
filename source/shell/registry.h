// Process-wide tables filled once when the library is initialised: product
// record, audio shape, module chain, control units and parameter table.
#pragma once

#include <cstdint>

#include "dsp/module_types.h"
#include "engine/control_unit.h"
#include "engine/module_spec.h"

class CParamSpec;

struct plugin_info_t {
    int32_t code;
    const char* version;
    const char* name;
    const char* processorCid;
    const char* controllerCid;
};

struct module_entry_t {
    const module_fxns_t* fxns;
    int32_t frameSize;
    int32_t rangeCount;
    const buffer_range_t* ranges;
    CModuleSpec::Factory createSpec;
};

struct unit_entry_t {
    CAudioControlUnit::Factory createUnit;
};

constexpr int32_t kMaxModules = 20;
constexpr int32_t kMaxRanges = 20;
constexpr int32_t kMaxUnits = 12;
constexpr int32_t kMaxParams = 45;

int32_t register_all();
// The product record and the parameters in host-id order, without modules or
// control units: for a face that runs no engine (the LV2 UI), so that it links
// none of the DSP. The ids are those register_all gives.
int32_t register_parameters();
const plugin_info_t& product_record();
int32_t register_plugin_info(uint8_t inputCount, uint8_t outputCount, const plugin_info_t& info);
void set_channel_count(uint8_t count);
int32_t register_module_spec(CModuleSpec& spec);
int32_t register_control_unit(CAudioControlUnit& unit);
// A parameter owned by no control unit.
int32_t register_param_spec(CParamSpec& spec);
void mark_registered();
bool is_registered();
// Runs registerAll on the first call only and marks the registries registered
// whatever its outcome. Every call answers that first outcome (0, or 1 on
// failure): a failed registration leaves incomplete tables, never retried.
int32_t register_once(int32_t (*registerAll)());

// Gated: the registered value once the registered flag is set, else the default.
const char* get_product_name();
const char* get_version();
const char* get_processor_cid();
const char* get_controller_cid();
int32_t get_plugin_code();
int32_t get_input_count();
int32_t get_output_count();
int32_t get_param_count();
CParamSpec* get_param_spec(int32_t id);
CParamSpec* find_param_spec(const char* shortId);

// Not gated.
int32_t get_channel_count();
int32_t get_module_count();
const module_entry_t* get_module_entry(int32_t position);
int32_t get_range_count();
int32_t get_unit_count();
const unit_entry_t* get_unit_entry(int32_t number);
bool has_presetable_params();
int32_t get_preset_slot_count();
int32_t get_preset_value_total();
int32_t get_presetable_count();
int32_t get_presetable_id(int32_t i);
int32_t get_preset_param_id();
int32_t get_save_param_id();

// Empties every table. Only tests call it: the library never clears them.
void registry_clear_for_tests();
