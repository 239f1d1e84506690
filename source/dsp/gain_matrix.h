// The gainMatrix module kind: S sources of five ramped gains (plus a trim),
// each expanded into eight gain curves evaluated once per 8 samples, and a
// routing matrix that scales every input into every output by one curve.
//
// Every gainMatrix_* operation takes the module handle the engine holds for
// the instance (void*, the base of its first memory block, which is the
// gainMatrix_t record) and returns 0 on success, -1 on a bad argument.
#pragma once

#include <cstdint>

#include "dsp/module_types.h"

struct gainMatrix_config_t {
    uint32_t size;  // 20
    uint32_t sources;
    uint32_t inputs;
    uint32_t outputs;
    uint32_t blockLength;  // a multiple of 8
};

// Gains of a source, in record order.
constexpr uint32_t kGainMatrixLevel = 0;
constexpr uint32_t kGainMatrixPairA = 1;
constexpr uint32_t kGainMatrixPairB = 2;
constexpr uint32_t kGainMatrixCrossA = 3;
constexpr uint32_t kGainMatrixCrossB = 4;
constexpr uint32_t kGainMatrixGainCount = 5;
constexpr uint32_t kGainMatrixCurveCount = 8;
constexpr uint32_t kGainMatrixBlockCount = 9;

struct gainMatrix_gain_t {
    float to;       // the value the running ramp ends on exactly
    float target;   // set by the setters, not yet committed
    float current;  // running value
    float from;     // current at the last commit (clamped for exponential ramps)
    float activeMultiplier;
    float activeIncrement;
    float pendingMultiplier;
    float pendingIncrement;
};

struct gainMatrix_source_t {
    gainMatrix_gain_t gains[kGainMatrixGainCount];
    float trimTarget;
    float trimCurrent;
    float trimIncrement;
    float rampRate;     // fixed-rate mode, 0.1 .. 10.0
    int32_t rampTimeMs; // fixed-time mode
    int32_t activeCounts[kGainMatrixGainCount];
    int32_t pendingCounts[kGainMatrixGainCount];
    int32_t latchRequest;
    int32_t steady;
    int32_t levelDone;
    int32_t timingMode; // 0 fixed time, 1 fixed rate
    int32_t shape;      // 0 linear, 1 exponential
    int32_t trimTimeMs;
    int32_t trimCount;
};

struct gainMatrix_output_t {
    float on;
    float gain;
    float applied;  // gain x on x masterGain
};

// One mixing call of a block: output = first x its curve (+ second x its
// curve), or added to the output's sum, or zeros.
struct gainMatrix_call_t {
    uint8_t output;
    uint8_t first;
    uint8_t second; // an input, or kGainMatrixNoInput
    uint8_t kind;   // kGainMatrixCall*
};
constexpr uint8_t kGainMatrixNoInput = 0xff;
constexpr uint8_t kGainMatrixCallFirst = 0;
constexpr uint8_t kGainMatrixCallAdd = 1;
constexpr uint8_t kGainMatrixCallZero = 2;
// Calls a block may remember; a routing that needs more is worked out anew.
constexpr uint32_t kGainMatrixPlanSize = 24;

// Called after the block in which a source's level ramp ended.
using gainMatrix_notify_t = void (*)(uint32_t source, float level, void* user);

struct gainMatrix_t {
    int32_t enabled;
    uint32_t sources;
    uint32_t steps;        // M = N / 8
    uint32_t blockLength;  // N
    uint32_t inputs;
    uint32_t outputs;
    uint32_t fsKHz;
    int32_t* outputActive;
    float*** routing;      // [output][input] -> curve buffer
    float*** curves;       // [source][curve] -> M floats
    float** accumulators;  // [output] -> N floats
    float masterGain;
    gainMatrix_source_t* sourceRecords;
    gainMatrix_output_t* outputRecords;
    gainMatrix_notify_t notify;
    void* notifyUser;
    // The calls of the last block, which hold for as long as every source
    // stays steady (their curves unchanged) and the routing stays.
    int32_t planValid;
    uint32_t planCount;
    uint64_t planAccumulated; // outputs summed in their accumulator
    uint64_t planDirect;      // outputs summed in their channel
    gainMatrix_call_t plan[kGainMatrixPlanSize];
};

// Single-precision decibel helpers.
float dbToGain(float db);
float gainToDb(float gain);

extern const module_fxns_t gainMatrix_fxns;

// Setup and run operations (also reachable through gainMatrix_fxns).
int32_t gainMatrix_numAlloc();
int32_t gainMatrix_alloc(const void* config, mem_rec_t* records);
int32_t gainMatrix_init(void* handle, mem_rec_t* records, const void* config);
int32_t gainMatrix_process(void* handle, AudioFrame* frame);
int32_t gainMatrix_reset(void* handle);
int32_t gainMatrix_setChannelRanges(void* handle, const buffer_range_t* ranges, uint32_t count);
int32_t gainMatrix_setSampleRate(void* handle, uint32_t rateCode);
int32_t gainMatrix_setEnabled(void* handle, int32_t flag);

// Both tables hold I rows (one per input) of O bytes (one per output).
int32_t gainMatrix_setRouting(void* handle, const uint8_t* sourceTable, const uint8_t* curveTable);
int32_t gainMatrix_setLevel(void* handle, int32_t source, float value);
int32_t gainMatrix_setPairGains(void* handle, int32_t source, float a, float b);
int32_t gainMatrix_setCrossGains(void* handle, int32_t source, float a, float b);
int32_t gainMatrix_setRampTime(void* handle, int32_t source, int32_t ms);
int32_t gainMatrix_setRampLaw(void* handle, int32_t source, int32_t shape, int32_t timingMode,
                              int32_t rate);
int32_t gainMatrix_commit(void* handle, int32_t source);

int32_t gainMatrix_setTrim(void* handle, int32_t source, float target, int32_t ms);
int32_t gainMatrix_setMasterGain(void* handle, float value);
int32_t gainMatrix_setOutputGains(void* handle, const float* values);
int32_t gainMatrix_setOutputMask(void* handle, uint32_t bits);
int32_t gainMatrix_setNotify(void* handle, gainMatrix_notify_t notify, void* user);

// Q23 decibels: v stands for v / 2^23 dB.
int32_t gainMatrix_setLevelDb(void* handle, int32_t source, int32_t v, int32_t ms, int32_t mute);
int32_t gainMatrix_setPairBalance(void* handle, int32_t source, int32_t v, int32_t mute);
int32_t gainMatrix_setCrossBalance(void* handle, int32_t source, int32_t v, int32_t mute);
int32_t gainMatrix_setTrimDb(void* handle, int32_t source, int32_t v, int32_t ms);

// Getters read the targets.
int32_t gainMatrix_getLevel(const void* handle, int32_t source, float* value);
int32_t gainMatrix_getPairGains(const void* handle, int32_t source, float* a, float* b);
int32_t gainMatrix_getCrossGains(const void* handle, int32_t source, float* a, float* b);
int32_t gainMatrix_getTrim(const void* handle, int32_t source, float* value);
// A gain of exactly 0 reads as INT32_MIN.
int32_t gainMatrix_getLevelDb(const void* handle, int32_t source, int32_t* v);
int32_t gainMatrix_getPairGainsDb(const void* handle, int32_t source, int32_t* a, int32_t* b);
int32_t gainMatrix_getCrossGainsDb(const void* handle, int32_t source, int32_t* a, int32_t* b);
