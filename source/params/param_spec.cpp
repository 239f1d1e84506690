#include "params/param_spec.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

void copyText(char (&dst)[16], const char* src)
{
    std::memset(dst, 0, sizeof dst);
    if (src)
        std::strncpy(dst, src, sizeof dst - 1);
}

// Through the C runtime's multibyte conversion, at most 15 units plus terminator.
void widenText(char16_t (&dst)[16], const char* src)
{
    std::memset(dst, 0, sizeof dst);
    wchar_t wide[16] = {};
    const size_t n = std::mbstowcs(wide, src, 15);
    if (n == static_cast<size_t>(-1))
        return;
    for (size_t i = 0; i < n && i < 15; ++i)
        dst[i] = static_cast<char16_t>(wide[i]);
}

} // namespace

CParamSpec::CParamSpec(float minV, float maxV, float stepV, const float* presetPlainValues,
                       uint32_t count, const char* titleText, const char* shortIdText,
                       const char* unitText, bool log)
    : minValue(minV), maxValue(maxV), step(stepV), presetValues{}, presetCount(count > 4 ? 4 : count),
      paramId(-1), unitIndex(-1), indexInUnit(-1), decimals(0), title{}, shortId{}, unitLabel{},
      isLog(log), isPresetable(false), titleW{}, unitW{}, logMin(0.0f), logMax(0.0f),
      currentValue(0.0f), invRange(1.0f / (maxV - minV)), invLogRange(0.0f)
{
    copyText(title, titleText);
    copyText(shortId, shortIdText);
    copyText(unitLabel, unitText);

    if (isLog && minValue > 0.0f && maxValue > 0.0f) {
        logMin = std::log10(minValue);
        logMax = std::log10(maxValue);
        invLogRange = 1.0f / (logMax - logMin);
    }

    float d = std::fabs(step);
    d -= std::trunc(d);
    int32_t digits = 0;
    while (d != 0.0f && digits < 2) {
        d *= 10.0f;
        ++digits;
        d -= std::trunc(d);
    }
    decimals = digits;

    isPresetable = presetCount > 1;
    for (uint32_t i = 0; i < presetCount; ++i)
        presetValues[i] = toNormalized(presetPlainValues[i]);

    widenText(titleW, title);
    widenText(unitW, unitLabel);
}

float CParamSpec::toNormalized(float plain) const
{
    if (isLog) {
        const float a = plain > 0.0f ? std::log10(plain) : -37.0f;
        return (a - logMin) * invLogRange;
    }
    return (plain - minValue) * invRange;
}

float CParamSpec::toPlain(float normalised) const
{
    const float v = isLog ? std::pow(10.0f, logMin + (logMax - logMin) * normalised)
                          : minValue + (maxValue - minValue) * normalised;

    // Ties keep the lower grid value; the scan ends on the first point past the top.
    float best = minValue;
    float bestDistance = std::fabs(best - v);
    for (float k = 1.0f;; k += 1.0f) {
        const float g = minValue + k * step;
        const float distance = std::fabs(g - v);
        if (distance < bestDistance) {
            best = g;
            bestDistance = distance;
        }
        if (g > maxValue || !(step > 0.0f))
            break;
    }
    return best > maxValue ? maxValue : best;
}

CParamSpec::LinearMap CParamSpec::linearMapTo(float lo, float hi) const
{
    const float slope = (hi - lo) * invRange;
    return {slope, hi - slope * maxValue};
}
