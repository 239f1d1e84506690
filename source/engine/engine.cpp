#include "engine/engine.h"

#include <cmath>
#include <cstring>

#include "dsp/module_helpers.h"
#include "engine/chain_runner.h"
#include "engine/control_unit.h"
#include "engine/mem.h"
#include "engine/module_spec.h"
#include "params/param_spec.h"
#include "shell/registry.h"

namespace {

constexpr int32_t kEngineSpace = 17;
constexpr uint32_t kEngineAlign = 4;
constexpr int32_t kMaxBlocksPerModule = 60;
constexpr uint32_t kMaxBlockBytes = 10240;
constexpr int32_t kBlockSamples = 128;

template <typename T>
T* allocArray(size_t count)
{
    return static_cast<T*>(mem_alloc(sizeof(T) * count, kEngineSpace, kEngineAlign));
}

template <typename T>
void freeArray(T* ptr, size_t count)
{
    if (ptr)
        mem_free(ptr, kEngineSpace, sizeof(T) * count);
}

bool isRegisteredId(const audio_engine_t* engine, int32_t id)
{
    return engine && engine->values && id >= 0 && id < engine->paramCount;
}

// Slot of a preset parameter value: the integer part of its plain value.
int32_t presetSlot(const audio_engine_t* engine, float presetValue)
{
    const CParamSpec* spec = get_param_spec(get_preset_param_id());
    if (!spec || !engine->presetRows)
        return -1;
    const int32_t slot = static_cast<int32_t>(spec->toPlain(presetValue));
    if (slot < 1 || slot > engine->presetSlotCount)
        return -1;
    return slot - 1;
}

bool buildModules(audio_engine_t* engine)
{
    const int32_t moduleCount = engine->moduleCount;
    uint32_t total = 0;
    for (int32_t m = 0; m < moduleCount; ++m) {
        const module_fxns_t* fxns = engine->specs[m]->getFxns();
        if (!fxns || !fxns->setup || !fxns->run || !fxns->setup->numAlloc || !fxns->setup->alloc
            || !fxns->setup->init || !fxns->run->process || !fxns->run->reset)
            return false;
        const int32_t n = fxns->setup->numAlloc();
        if (n <= 0 || n > kMaxBlocksPerModule)
            return false;
        total += static_cast<uint32_t>(n);
    }
    engine->handles = allocArray<void*>(moduleCount > 0 ? moduleCount : 1);
    engine->blockRecs = allocArray<mem_rec_t>(total > 0 ? total : 1);
    if (!engine->handles || !engine->blockRecs)
        return false;
    engine->blockRecCount = total;

    mem_rec_t* cursor = engine->blockRecs;
    for (int32_t m = 0; m < moduleCount; ++m) {
        CModuleSpec* spec = engine->specs[m];
        const module_setup_fxns_t* setup = spec->getFxns()->setup;
        const module_run_fxns_t* run = spec->getFxns()->run;
        const int32_t n = setup->numAlloc();
        if (n <= 0 || n > kMaxBlocksPerModule || cursor + n > engine->blockRecs + total)
            return false;
        if (setup->alloc(spec->getCreateParams(), cursor) != n)
            return false;
        for (int32_t r = 0; r < n; ++r) {
            if (cursor[r].size == 0 || cursor[r].size > kMaxBlockBytes)
                return false;
            cursor[r].base = mem_alloc(cursor[r].size, cursor[r].space, cursor[r].alignment);
            if (!cursor[r].base)
                return false;
        }
        engine->handles[m] = cursor[0].base;
        if (setup->init(engine->handles[m], cursor, spec->getCreateParams()) != 0)
            return false;
        run->reset(engine->handles[m]);
        if (spec->getRangeCount() > 0 && spec->getRanges() && run->setChannelRanges)
            run->setChannelRanges(engine->handles[m], spec->getRanges(),
                                  static_cast<uint32_t>(spec->getRangeCount()));
        cursor += n;
    }
    return true;
}

} // namespace

audio_engine_t* engine_create()
{
    if (!is_registered())
        return nullptr;
    auto* engine = allocArray<audio_engine_t>(1);
    if (!engine)
        return nullptr;
    // Without a runner (frame sizes that share no block) the engine stays
    // silent; running out of memory gives no engine at all.
    bool outOfMemory = false;
    engine->runner = runner_create(&outOfMemory);
    engine->status = 0;
    if (outOfMemory) {
        engine_destroy(engine);
        return nullptr;
    }

    engine->paramCount = get_param_count();
    if (engine->paramCount > 0) {
        engine->values = allocArray<float>(engine->paramCount);
        if (!engine->values) {
            engine_destroy(engine);
            return nullptr;
        }
        if (get_preset_slot_count() > 0) {
            engine->presetSlotCount = get_preset_slot_count();
            engine->presetValueTotal = get_preset_value_total();
            engine->presetStore = allocArray<float>(engine->presetValueTotal);
            engine->presetRows = allocArray<float*>(engine->presetSlotCount);
            if (!engine->presetStore || !engine->presetRows) {
                engine_destroy(engine);
                return nullptr;
            }
            for (int32_t s = 0; s < engine->presetSlotCount; ++s)
                engine->presetRows[s] = engine->presetStore + s * get_presetable_count();
        }
    }

    engine->unitCount = get_unit_count();
    engine->moduleCount = get_module_count();
    engine->units = allocArray<CAudioControlUnit*>(engine->unitCount > 0 ? engine->unitCount : 1);
    engine->specs = allocArray<CModuleSpec*>(engine->moduleCount > 0 ? engine->moduleCount : 1);
    if (!engine->units || !engine->specs) {
        engine_destroy(engine);
        return nullptr;
    }
    for (int32_t u = 0; u < engine->unitCount; ++u) {
        engine->units[u] = get_unit_entry(u)->createUnit();
        if (!engine->units[u]) {
            engine_destroy(engine);
            return nullptr;
        }
    }
    for (int32_t m = 0; m < engine->moduleCount; ++m) {
        engine->specs[m] = get_module_entry(m)->createSpec();
        if (!engine->specs[m]) {
            engine_destroy(engine);
            return nullptr;
        }
    }

    if (!buildModules(engine)) {
        engine_destroy(engine);
        return nullptr;
    }
    for (int32_t m = 0; m < engine->moduleCount; ++m)
        engine->specs[m]->configure(engine->handles);
    return engine;
}

void engine_destroy(audio_engine_t* engine)
{
    if (!engine)
        return;
    runner_destroy(engine->runner);
    if (engine->units)
        for (int32_t u = 0; u < engine->unitCount; ++u)
            delete engine->units[u];
    if (engine->specs)
        for (int32_t m = 0; m < engine->moduleCount; ++m)
            delete engine->specs[m];
    freeArray(engine->units, engine->unitCount > 0 ? engine->unitCount : 1);
    freeArray(engine->specs, engine->moduleCount > 0 ? engine->moduleCount : 1);
    freeArray(engine->handles, engine->moduleCount > 0 ? engine->moduleCount : 1);
    if (engine->blockRecs) {
        for (uint32_t r = 0; r < engine->blockRecCount; ++r)
            if (engine->blockRecs[r].base)
                mem_free(engine->blockRecs[r].base, engine->blockRecs[r].space, engine->blockRecs[r].size);
        freeArray(engine->blockRecs, engine->blockRecCount > 0 ? engine->blockRecCount : 1);
    }
    freeArray(engine->values, engine->paramCount);
    freeArray(engine->presetStore, engine->presetValueTotal);
    freeArray(engine->presetRows, engine->presetSlotCount);
    freeArray(engine, 1);
}

void engine_apply_defaults(audio_engine_t* engine)
{
    if (!engine)
        return;
    for (int32_t id = 0; id < engine->paramCount; ++id)
        engine_set_param(engine, id, get_param_spec(id)->presetValues[0], true);
    if (!engine->presetRows)
        return;
    for (int32_t s = 0; s < engine->presetSlotCount; ++s) {
        int32_t i = 0;
        for (int32_t id = 0; id < engine->paramCount; ++id) {
            const CParamSpec* spec = get_param_spec(id);
            if (spec->isPresetable)
                engine->presetRows[s][i++] = spec->presetValues[s];
        }
    }
}

void engine_set_param(audio_engine_t* engine, int32_t id, float value, bool force)
{
    // Ids that are not registered are ignored: they come from the host.
    if (!isRegisteredId(engine, id))
        return;
    const CParamSpec* spec = get_param_spec(id);
    if (!spec || spec->unitIndex < 0 || spec->unitIndex >= engine->unitCount)
        return;
    CAudioControlUnit* unit = engine->units[spec->unitIndex];
    // NaN compares unequal, so it counts as a change.
    if (value != engine->values[id] || force) {
        engine->values[id] = value;
        const float plain = spec->toPlain(value);
        engine->status = unit->apply(engine->handles, engine->units, spec->indexInUnit, plain);
    }
}

float engine_get_param(const audio_engine_t* engine, int32_t id)
{
    if (!isRegisteredId(engine, id))
        return 0.0f;
    return engine->values[id];
}

void engine_load_preset(audio_engine_t* engine, float presetValue)
{
    if (!engine)
        return;
    const int32_t slot = presetSlot(engine, presetValue);
    if (slot < 0)
        return;
    for (int32_t i = 0; i < get_presetable_count(); ++i)
        engine_set_param(engine, get_presetable_id(i), engine->presetRows[slot][i], false);
}

void engine_store_preset(audio_engine_t* engine, float presetValue)
{
    if (!engine)
        return;
    const int32_t slot = presetSlot(engine, presetValue);
    if (slot < 0)
        return;
    for (int32_t i = 0; i < get_presetable_count(); ++i)
        engine->presetRows[slot][i] = engine_get_param(engine, get_presetable_id(i));
}

void engine_set_preset_value(audio_engine_t* engine, int32_t index, float value)
{
    if (!engine || !engine->presetStore || index < 0 || index >= engine->presetValueTotal)
        return;
    engine->presetStore[index] = value;
}

float engine_get_preset_value(const audio_engine_t* engine, int32_t index)
{
    if (!engine || !engine->presetStore || index < 0 || index >= engine->presetValueTotal)
        return 0.0f;
    return engine->presetStore[index];
}

void engine_process(audio_engine_t* engine, const float* const* in, float* const* out, int32_t n)
{
    if (n <= 0 || !out)
        return;
    const int32_t outputs = get_output_count();
    auto silence = [&] {
        for (int32_t c = 0; c < outputs; ++c)
            if (out[c])
                std::memset(out[c], 0, sizeof(float) * static_cast<size_t>(n));
    };
    if (!engine || engine->status != 0) {
        silence();
        return;
    }
    if (!engine->runner) {
        silence();
        engine->status = 1;
        return;
    }
    engine->status = runner_process(engine->runner, engine->handles, in, out, n);
}

namespace {

// A rate the table lacks runs at the table's nearest one.
uint32_t nearestTableRate(double rate)
{
    uint32_t best = sampleRateTable[0];
    for (uint32_t candidate : sampleRateTable)
        if (std::fabs(rate - candidate) < std::fabs(rate - best))
            best = candidate;
    return best;
}

} // namespace

bool engine_rate_supported(double rate)
{
    return std::isfinite(rate) && rate >= sampleRateTable[0] && rate <= sampleRateTable[15];
}

int32_t engine_set_sample_rate(audio_engine_t* engine, double rate)
{
    if (!engine || !engine_rate_supported(rate))
        return 1;
    const uint32_t tableRate = nearestTableRate(rate);
    uint32_t running = engine->sampleRate;
    if (running == 0)
        rateFromCode(kDefaultRateCode, &running);
    if (tableRate == running)
        return 0;
    uint32_t code = kDefaultRateCode;
    codeFromRate(tableRate, &code);
    int32_t status = 0;
    for (int32_t m = 0; m < engine->moduleCount; ++m) {
        const module_run_fxns_t* run = engine->specs[m]->getFxns()->run;
        if (run->setSampleRate && run->setSampleRate(engine->handles[m], code) != 0)
            status = 1;
    }
    for (int32_t m = 0; m < engine->moduleCount; ++m)
        if (engine->specs[m]->rateChanged(engine->handles) != 0)
            status = 1;
    engine->sampleRate = tableRate;
    return status;
}

int32_t engine_block_room(const audio_engine_t* engine)
{
    if (!engine || !engine->runner || engine->runner->blockSize == 0)
        return kBlockSamples;
    const chain_runner_t* runner = engine->runner;
    return static_cast<int32_t>(runner->blockSize - runner_within_block(runner, runner->writePos));
}
