// The sine kernel against its recursion written out sample by sample, bit
// for bit: a reordered term or a fused multiply-add changes the output.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "dsp/sig_gen.h"
#include "korvan_harness.h"

namespace {

// From a restart: y[-1] = 0, y[0] = sin(w), then y = y1 * 2cos(w) - y2, out = y * gain.
std::vector<float> referenceSine(float hz, float gain, size_t samples)
{
    const float w = hz * 6.2831855f * (1.0f / 44100.0f);
    const float coef = 2.0f * std::cos(w);
    float older = 0.0f;
    float newer = std::sin(0.0f + w);
    std::vector<float> out(samples);
    for (size_t k = 0; k < samples; ++k) {
        const float y = newer * coef - older;
        out[k] = y * gain;
        older = newer;
        newer = y;
    }
    return out;
}

struct SineCase {
    uint32_t channels;
    float hz[2];
    int32_t levelTenthsDb;
};

} // namespace

TEST(SigGenReference, SineSingleAndPairedChannelsMatchTheRecursion)
{
    // One channel runs the single kernel, two run the paired one.
    const SineCase cases[] = {
        {1, {1000.0f, 0.0f}, 0},
        {1, {532.53f, 0.0f}, -60},
        {2, {1000.0f, 440.0f}, 0},
        {2, {17.0f, 9000.0f}, 60},
    };
    constexpr int kBlocks = 6;
    for (const SineCase& c : cases) {
        SCOPED_TRACE(c.hz[0]);
        const sigGen_params_t params = {16, c.channels, 1, 128};
        const buffer_range_t ranges[] = {{4, c.channels}};
        BuiltModule module;
        ASSERT_TRUE(module.build(&sigGenFxns, &params, ranges, 1));
        ASSERT_EQ(module.rangeStatus, 0);
        auto* gen = module.as<CSigGen>();
        ASSERT_EQ(gen->setLevel(c.levelTenthsDb), 0);
        for (uint32_t ch = 0; ch < c.channels; ++ch)
            ASSERT_EQ(gen->setChannelFrequency(4 + ch, c.hz[ch]), 0);

        EngineChannels io;
        std::vector<std::vector<float>> out(c.channels);
        for (int b = 0; b < kBlocks; ++b) {
            ASSERT_EQ(module.process(io.frame), 0);
            for (uint32_t ch = 0; ch < c.channels; ++ch) {
                const std::vector<float> block = io.copy(4 + ch);
                out[ch].insert(out[ch].end(), block.begin(), block.end());
            }
        }
        const float gain = gen->getSettings(0).gain;
        for (uint32_t ch = 0; ch < c.channels; ++ch) {
            const std::vector<float> expected = referenceSine(c.hz[ch], gain, out[ch].size());
            for (size_t k = 0; k < expected.size(); ++k)
                ASSERT_EQ(out[ch][k], expected[k]) << "channel " << ch << " sample " << k;
        }
    }
}
