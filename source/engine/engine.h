// One engine instance per processor: the registered chain's modules, control
// units, preset slots and block scheduler. Not thread-safe: the caller keeps
// its operations from overlapping.
#pragma once

#include <cstdint>

#include "dsp/module_types.h"

class CAudioControlUnit;
class CModuleSpec;
struct chain_runner_t;

struct audio_engine_t {
    void** handles;
    mem_rec_t* blockRecs;
    CAudioControlUnit** units;
    CModuleSpec** specs;
    uint32_t blockRecCount;
    float* presetStore;
    float** presetRows;
    float* values;
    chain_runner_t* runner;
    int32_t status;
    // Sizes of the tables above, so destruction frees what exists.
    int32_t moduleCount;
    int32_t unitCount;
    int32_t paramCount;
    int32_t presetSlotCount;
    int32_t presetValueTotal;
    // The rate the modules compute at; 0 until set: their built-in 44100 Hz.
    uint32_t sampleRate;
};

audio_engine_t* engine_create();
void engine_destroy(audio_engine_t* engine);
void engine_apply_defaults(audio_engine_t* engine);
void engine_process(audio_engine_t* engine, const float* const* in, float* const* out, int32_t n);
void engine_set_param(audio_engine_t* engine, int32_t id, float value, bool force);
float engine_get_param(const audio_engine_t* engine, int32_t id);
void engine_load_preset(audio_engine_t* engine, float presetValue);
void engine_store_preset(audio_engine_t* engine, float presetValue);
void engine_set_preset_value(audio_engine_t* engine, int32_t index, float value);
float engine_get_preset_value(const audio_engine_t* engine, int32_t index);
// Rates inside the span of the modules' rate table: farther out, the nearest
// table rate would move every frequency by an interval.
bool engine_rate_supported(double rate);
// Moves every module to the table rate nearest to rate, keeping parameters and
// running state. Not to overlap engine_process. 0, or 1 when a module refused
// or the rate is not supported (the modules keep their rate).
int32_t engine_set_sample_rate(audio_engine_t* engine, double rate);
// Samples after the input ends until the output of the latest settings has
// fallen below -80 dBFS from any input up to full scale.
uint32_t engine_tail_samples(const audio_engine_t* engine);
// Samples the engine takes before it computes its next block (1 to 128).
int32_t engine_block_room(const audio_engine_t* engine);
