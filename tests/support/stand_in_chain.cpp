#include "support/stand_in_chain.h"

#include <cstddef>

#include "shell/registry.h"

namespace standin {

Behaviour& behaviour()
{
    static Behaviour b;
    return b;
}

Log& log()
{
    static Log l;
    return l;
}

namespace {

struct Instance {
    bool failProcess;
    bool addOne;
    int16_t scaleExponent;
};

int32_t numAlloc() { return behaviour().blockCount; }

int32_t alloc(const void*, mem_rec_t* records)
{
    for (int32_t i = 0; i < behaviour().blockCount; ++i) {
        records[i].size = i == 0 ? sizeof(Instance) : behaviour().blockSize;
        records[i].alignment = 4;
        records[i].space = 17;
    }
    return behaviour().allocResult == -2 ? behaviour().blockCount : behaviour().allocResult;
}

int32_t init(void* handle, mem_rec_t*, const void*)
{
    auto* instance = static_cast<Instance*>(handle);
    instance->failProcess = behaviour().failProcess;
    instance->addOne = behaviour().addOne;
    instance->scaleExponent = behaviour().scaleExponent;
    return behaviour().initResult;
}

int32_t process(void* handle, AudioFrame* frame)
{
    ++log().processCalls;
    log().calls.push_back({frame->frames, frame->channels[0]});
    auto* instance = static_cast<Instance*>(handle);
    if (instance->failProcess)
        return 1;
    if (instance->addOne)
        for (uint32_t k = 0; k < frame->frames; ++k)
            frame->channels[2][k] += 1.0f;
    frame->scaleExponent = instance->scaleExponent;
    return 0;
}

int32_t reset(void*)
{
    ++log().resetCalls;
    return 0;
}

const module_setup_fxns_t kSetup = {numAlloc, alloc, init};
const module_run_fxns_t kRun = {process, reset, nullptr, nullptr, nullptr};

const buffer_range_t kRanges[] = {{2, 2}};

} // namespace

const module_fxns_t passThroughFxns = {&kSetup, &kRun};

CMsPassThrough::CMsPassThrough()
{
    frameSize = behaviour().frameSize;
    rangeCount = 1;
    indexCell = &indexCellOf();
    fxns = &passThroughFxns;
    createParams = nullptr;
    ranges = kRanges;
    createSpec = &create;
}

int32_t CMsPassThrough::configure(void* const* handles)
{
    return findHandle(handles) ? 0 : 1;
}

std::vector<CParamSpec>& CAcuStandIn::records()
{
    static const float presets[] = {0.0f, 0.25f, 0.5f, 1.0f};
    static std::vector<CParamSpec> r = {
        CParamSpec(0.0f, 1.0f, 0.25f, presets, 4, "A", "A1", "", false),
        CParamSpec(0.0f, 1.0f, 0.25f, presets + 1, 3, "B", "B1", "", false),
        CParamSpec(1.0f, 4.0f, 1.0f, presets, 1, "Preset", "Preset", "", false),
    };
    return r;
}

CAcuStandIn::CAcuStandIn()
{
    paramCount = 3;
    indexCell = &indexCellOf();
    createUnit = &create;
}

int32_t CAcuStandIn::apply(void* const*, CAudioControlUnit* const*, int32_t indexInUnit, float plain)
{
    ++log().applyCalls;
    log().lastIndexInUnit = indexInUnit;
    log().lastPlain = plain;
    return plain == 0.75f ? 1 : 0;
}

CParamSpec* CAcuStandIn::getParamSpec(int32_t indexInUnit)
{
    if (indexInUnit < 0 || indexInUnit >= paramCount)
        return nullptr;
    return &records()[static_cast<size_t>(indexInUnit)];
}

void registerStandInChain(int32_t moduleCount)
{
    registry_clear_for_tests();
    const plugin_info_t info = {0x54523434, "1.0.0", "TEST", "00", "11"};
    register_plugin_info(2, 2, info);
    set_channel_count(6);
    for (int32_t i = 0; i < moduleCount; ++i) {
        CMsPassThrough spec;
        register_module_spec(spec);
    }
    CAcuStandIn unit;
    register_control_unit(unit);
    mark_registered();
}

} // namespace standin
