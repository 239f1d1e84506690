// A stand-in module kind and control unit for testing the registries and the
// engine without the real DSP chain.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/control_unit.h"
#include "engine/module_spec.h"
#include "params/param_spec.h"

namespace standin {

// How the next stand-in modules behave; tests change it before engine_create.
struct Behaviour {
    int32_t blockCount = 2;
    uint32_t blockSize = 64;
    int32_t allocResult = -2; // -2: report blockCount
    int32_t initResult = 0;
    bool failProcess = false;
    bool addOne = false; // adds 1.0 to channel 2 so tests can see the module ran
    int32_t frameSize = 128;   // read when a stand-in spec is made
    int16_t scaleExponent = 0; // asked of the engine after every frame
};
Behaviour& behaviour();

// Records what the module instances and the unit saw.
struct Log {
    int32_t processCalls = 0;
    int32_t resetCalls = 0;
    int32_t applyCalls = 0;
    int32_t lastIndexInUnit = -1;
    float lastPlain = 0.0f;
    // Every process call: its frame length and where channel 0 started.
    struct Call {
        uint32_t frames;
        const float* channel0;
    };
    std::vector<Call> calls;
};
Log& log();

extern const module_fxns_t passThroughFxns;

class CMsPassThrough : public CModuleSpec {
    TRUMBLEX44_MODULE_SPEC_CELL(CMsPassThrough)
public:
    CMsPassThrough();
    int32_t configure(void* const* handles) override;
};

// A unit owning three linear parameters 0..1 (step 0.25) that accepts every
// value except the plain value 0.75.
class CAcuStandIn : public CAudioControlUnit {
    TRUMBLEX44_CONTROL_UNIT_CELL(CAcuStandIn)
public:
    CAcuStandIn();
    int32_t apply(void* const* handles, CAudioControlUnit* const* units, int32_t indexInUnit,
                  float plain) override;
    CParamSpec* getParamSpec(int32_t indexInUnit) override;
    static std::vector<CParamSpec>& records();
};

// Fills the registries with one stand-in module and one stand-in unit.
void registerStandInChain(int32_t moduleCount = 1);

} // namespace standin
