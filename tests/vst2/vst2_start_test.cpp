// The two ends of a run through the VST 2 face: a slot loaded as processing
// starts at a low rate gives no burst, silence gives exact zeros, and the tail
// opcode covers the release.
#include <algorithm>
#include <cmath>

#include "vst2_fixture.h"

namespace vst2test {
namespace {

using Vst2StartTest = Vst2Test;

float peak(const std::vector<float>& y, size_t from, size_t to)
{
    float p = 0.f;
    for (size_t k = from; k < std::min(to, y.size()); ++k)
        p = std::max(p, std::fabs(y[k]));
    return p;
}

TEST_F(Vst2StartTest, ASlotLoadedInTheFirstBlockDoesNotBurstAtLowRates)
{
    for (float rate : {8000.f, 11025.f, 16000.f, 44100.f}) {
        for (int slot : {2, 3, 4}) {
            std::unique_ptr<host::Vst2Effect> effect = makeEffect();
            effect->resume(rate, 512);
            const auto frames = static_cast<size_t>(2.f * rate);
            std::vector<float> tone(frames);
            for (size_t k = 0; k < frames; ++k)
                tone[k] = std::sin(2.f * static_cast<float>(M_PI) * 300.f * static_cast<float>(k) / rate);
            const Channels out = renderVst2(*effect, {tone, tone}, 512, {{kPreset, presetValue(slot)}});
            const auto half = static_cast<size_t>(rate / 2.f);
            const float first = peak(out[0], 0, half);
            const float steady = peak(out[0], 3 * half, 4 * half);
            EXPECT_GT(steady, 0.05f) << "slot " << slot << " at " << rate;
            EXPECT_LE(first, 2.f * steady) << "slot " << slot << " at " << rate << " Hz: first half second " << first
                                           << ", steady " << steady;
        }
    }
}

TEST_F(Vst2StartTest, SilenceInIsSilenceOut)
{
    for (int slot : {1, 4}) {
        std::unique_ptr<host::Vst2Effect> effect = makeEffect();
        effect->resume(44100.f, 512);
        const std::vector<float> zeros(88200, 0.f);
        EXPECT_TRUE(silent(renderVst2(*effect, {zeros, zeros}, 512, {{kPreset, presetValue(slot)}}))) << slot;
    }
}

// Full-scale noise, then silence: the output falls below -80 dBFS within the
// tail the opcode reports for the settings in force.
TEST_F(Vst2StartTest, TheTailOpcodeCoversTheRing)
{
    for (int slot : {1, 2, 3, 4}) {
        std::unique_ptr<host::Vst2Effect> effect = makeEffect();
        effect->resume(44100.f, 512);
        std::vector<float> input = noise(44100, 3);
        for (float& s : input)
            s *= 2.f;
        input.resize(44100 * 6, 0.f);
        const Channels out = renderVst2(*effect, {input, input}, 512, {{kPreset, presetValue(slot)}});
        const auto tail = static_cast<long>(effect->dispatch(Steinberg::Vst::Vst2Abi::kEffGetTailSize));
        long last = -1;
        for (size_t k = 0; k < out[0].size(); ++k)
            if (std::fabs(out[0][k]) >= 1e-4f || std::fabs(out[1][k]) >= 1e-4f)
                last = static_cast<long>(k);
        const long ring = last + 1 - 44100 - effect->effect()->initialDelay;
        EXPECT_GT(tail, 1) << slot;
        EXPECT_LE(ring, tail) << "slot " << slot;
        EXPECT_LT(last + 1, static_cast<long>(out[0].size())) << "slot " << slot << " still rings at the end";
    }
}

} // namespace
} // namespace vst2test
