// The host's bypass switch: the dry input delayed by the processor's latency,
// so the timing holds, crossfaded against the processed output so switching
// makes no click. No allocation after prepare.
#pragma once

#include <cstdint>
#include <vector>

namespace trumblex44_lv2 {

class Lv2Bypass {
public:
    static constexpr int kChannels = 2;

    // Allocates: call outside run().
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
    std::vector<float> history[kChannels];
    uint32_t length = 0;
    uint32_t position = 0;
    float gain = 1.0f;
    float target = 1.0f;
    float step = 1.0f;
};

} // namespace trumblex44_lv2
