/*
 * Each channel keeps a ring of the last `length` inputs. prepare sizes the rings and the fade
 * step, and reset clears them. remember fills the ring while the processed output passes
 * untouched. mix reads each ring slot before overwriting it with the current input, so every dry
 * sample comes out exactly `length` samples late.
 */
#include "lv2/lv2_bypass.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace trumblex44_lv2 {

namespace {

// Long enough to be inaudible as a switch, short enough to feel immediate.
constexpr double kFadeSeconds = 0.01;

} // namespace

bool Lv2Bypass::prepare(uint32_t latency, double sampleRate)
{
    // At least 1, so the ring wrap and the `% length` in remember never work on a zero length.
    length = std::max<uint32_t>(latency, 1);
    try {
        for (auto& channel : history)
            channel.assign(length, 0.0f);
    } catch (const std::bad_alloc&) {
        // On failure the rings may be left partly sized, and the caller must not run with them.
        return false;
    }
    // The fade lasts round(10 ms × rate) samples. At 48000 Hz that is 480 samples, so step =
    // 1/480. At very low rates it is clamped to 1, and the fade becomes a jump.
    step = static_cast<float>(1.0 / std::max(1.0, std::round(kFadeSeconds * sampleRate)));
    reset();
    return true;
}

void Lv2Bypass::reset()
{
    for (auto& channel : history)
        std::fill(channel.begin(), channel.end(), 0.0f);
    position = 0;
    // Snapping gain to target leaves no fade pending after a reset.
    gain = target;
}

void Lv2Bypass::remember(const float* const* in, uint32_t n)
{
    // Only the last `length` samples can ever come out again.
    if (n >= length) {
        // With n 128 and length 64, samples 64–127 land at ring[0..63]. With position 0, the next
        // read gives sample 64, exactly 64 behind sample 128.
        for (int c = 0; c < kChannels; ++c)
            std::copy(in[c] + (n - length), in[c] + n, history[c].begin());
        position = 0;
        return;
    }
    for (int c = 0; c < kChannels; ++c) {
        float* ring = history[c].data();
        // Each channel starts from the same shared position, which advances once after both are
        // written.
        uint32_t pos = position;
        for (uint32_t i = 0; i < n; ++i) {
            ring[pos] = in[c][i];
            if (++pos == length)
                pos = 0;
        }
    }
    position = (position + n) % length;
}

void Lv2Bypass::mix(const float* const* in, float* const* out, uint32_t n)
{
    float* ringL = history[0].data();
    float* ringR = history[1].data();
    uint32_t pos = position;
    float g = gain;
    for (uint32_t i = 0; i < n; ++i) {
        // The gain moves at most one step per sample and is clamped, so it lands exactly on 0 or
        // 1.
        if (g < target)
            g = std::min(target, g + step);
        else if (g > target)
            g = std::max(target, g - step);
        // This slot was written `length` samples ago, so reading it before the write below yields
        // the delayed dry sample.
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

} // namespace trumblex44_lv2
