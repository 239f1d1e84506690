// The five sound models.
#pragma once

#include <cstdint>

struct model_t {
    const char* name;
    float smoothMs;
    int32_t decimation;
    int32_t detector;
    float attackAt1, attackAt1000;      // "Res N" range, ms
    float releaseAt1, releaseAt1000;    // "Res W" range, ms
    int32_t levelTenthsDb;
    uint32_t dutyPercent;
    int32_t waveform;
    float frequencyAt1, frequencyAt1000; // "Frequency" range, Hz
};

constexpr uint32_t kModelCount = 5;
extern const model_t kModels[kModelCount];
