// The host's bypass switch: the dry input delayed by the processor's latency,
// so the timing holds, crossfaded against the processed output so switching
// makes no click. No allocation after prepare. Header only, so every build of
// the processor and of the LV2 face has it.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>
#include <vector>

namespace Steinberg {
namespace HelloWorld {

class BypassFade {
public:
    static constexpr int kChannels = 2;

    // Allocates: call outside processing.
    bool prepare(uint32_t latency, double sampleRate);
    // Silent history, no fade under way.
    void reset();
    // Fades to the new setting, or jumps there (the first block after activation).
    void setEnabled(bool enabled, bool immediately)
    {
        target = enabled ? 1.0f : 0.0f;
        if (immediately)
            gain = target;
    }
    // True while the processed output passes as it is.
    bool passesProcessed() const { return gain == 1.0f && target == 1.0f; }
    // Takes in the input the processor alone handles; call before the
    // processor may overwrite it.
    void remember(const float* const* in, uint32_t n);
    // out = processed * gain + delayed dry * (1 - gain), the gain ramping to
    // its target. in must not share memory with out.
    void mix(const float* const* in, float* const* out, uint32_t n);

private:
    // Long enough to be inaudible as a switch, short enough to feel immediate.
    static constexpr double kFadeSeconds = 0.01;

    std::vector<float> history[kChannels];
    uint32_t length = 0;
    uint32_t position = 0;
    float gain = 1.0f;
    float target = 1.0f;
    float step = 1.0f;
};

inline bool BypassFade::prepare(uint32_t latency, double sampleRate)
{
    length = std::max<uint32_t>(latency, 1);
    try {
        for (auto& channel : history)
            channel.assign(length, 0.0f);
    } catch (const std::bad_alloc&) {
        return false;
    }
    step = static_cast<float>(1.0 / std::max(1.0, std::round(kFadeSeconds * sampleRate)));
    reset();
    return true;
}

inline void BypassFade::reset()
{
    for (auto& channel : history)
        std::fill(channel.begin(), channel.end(), 0.0f);
    position = 0;
    gain = target;
}

inline void BypassFade::remember(const float* const* in, uint32_t n)
{
    if (length == 0)
        return;
    // Only the last `length` samples can ever come out again.
    if (n >= length) {
        for (int c = 0; c < kChannels; ++c)
            std::copy(in[c] + (n - length), in[c] + n, history[c].begin());
        position = 0;
        return;
    }
    for (int c = 0; c < kChannels; ++c) {
        float* ring = history[c].data();
        uint32_t pos = position;
        for (uint32_t i = 0; i < n; ++i) {
            ring[pos] = in[c][i];
            if (++pos == length)
                pos = 0;
        }
    }
    position = (position + n) % length;
}

inline void BypassFade::mix(const float* const* in, float* const* out, uint32_t n)
{
    if (length == 0)
        return;
    float* ringL = history[0].data();
    float* ringR = history[1].data();
    uint32_t pos = position;
    float g = gain;
    for (uint32_t i = 0; i < n; ++i) {
        if (g < target)
            g = std::min(target, g + step);
        else if (g > target)
            g = std::max(target, g - step);
        const float dryL = ringL[pos];
        const float dryR = ringR[pos];
        ringL[pos] = in[0][i];
        ringR[pos] = in[1][i];
        if (++pos == length)
            pos = 0;
        // Fully bypassed, the dry input comes out exact, whatever the processor made.
        if (g == 0.0f) {
            out[0][i] = dryL;
            out[1][i] = dryR;
        } else if (g < 1.0f) {
            out[0][i] = out[0][i] * g + dryL * (1.0f - g);
            out[1][i] = out[1][i] * g + dryR * (1.0f - g);
        }
    }
    position = pos;
    gain = g;
}

} // namespace HelloWorld
} // namespace Steinberg
