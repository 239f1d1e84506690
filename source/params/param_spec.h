// The static description of one host parameter and its conversion between the
// plain value (dB, ms, model number) and the normalised value in [0, 1].
#pragma once

#include <cstdint>

class CParamSpec {
public:
    struct LinearMap {
        float slope;
        float intercept;
    };

    CParamSpec(float minValue, float maxValue, float step, const float* presetPlainValues,
               uint32_t presetCount, const char* title, const char* shortId,
               const char* unitLabel, bool isLog);

    // Nearest grid value to the mapped n, within [minValue, maxValue].
    float toPlain(float normalised) const;
    // No clamping.
    float toNormalized(float plain) const;
    // The straight line that maps minValue to lo and maxValue to hi.
    LinearMap linearMapTo(float lo, float hi) const;

    float minValue;
    float maxValue;
    float step;
    float presetValues[4];
    uint32_t presetCount;
    int32_t paramId;
    int32_t unitIndex;
    int32_t indexInUnit;
    int32_t decimals;
    char title[16];
    char shortId[16];
    char unitLabel[16];
    bool isLog;
    bool isPresetable;
    char16_t titleW[16];
    char16_t unitW[16];
    float logMin;
    float logMax;
    float currentValue;
    float invRange;
    float invLogRange;
};
