#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "dsp/sig_gen.h"
#include "korvan_harness.h"

namespace {

const sigGen_params_t kParams = {16, 2, 1, 128};
const buffer_range_t kRanges[] = {{4, 2}};

struct Gen {
    BuiltModule module;
    CSigGen* gen = nullptr;
    EngineChannels io;

    Gen()
    {
        EXPECT_TRUE(module.build(&sigGenFxns, &kParams, kRanges, 1));
        EXPECT_EQ(module.rangeStatus, 0);
        gen = module.as<CSigGen>();
    }
    std::vector<float> run()
    {
        EXPECT_EQ(module.process(io.frame), 0);
        return io.copy(4);
    }
    // n blocks of channel 4, one after the other.
    std::vector<float> run(int blocks)
    {
        std::vector<float> out;
        for (int b = 0; b < blocks; ++b) {
            const std::vector<float> block = run();
            out.insert(out.end(), block.begin(), block.end());
        }
        return out;
    }
};

} // namespace

TEST(SigGen, BareSetupTable)
{
    EXPECT_EQ(sigGenFxns.setup->numAlloc(), 10);
    std::vector<mem_rec_t> recs(10);
    ASSERT_EQ(sigGenFxns.setup->alloc(&kParams, recs.data()), 10);
    const uint32_t sizes[] = {8, 8, 16, 16, 16, 16, 24, 2 * sizeof(SigGenSettings) + 8,
                              2 * sizeof(SigGenOscState) + 8};
    for (size_t b = 0; b < 9; ++b)
        EXPECT_EQ(recs[b + 1].size, sizes[b]) << b;
    EXPECT_EQ(recs[7].alignment, 8u);
    const sigGen_params_t wrong = {20, 2, 1, 128};
    EXPECT_EQ(sigGenFxns.setup->alloc(&wrong, recs.data()), -1);

    Gen g;
    EXPECT_EQ(g.module.initStatus, 0);
    EXPECT_TRUE(g.gen->isReady());
    EXPECT_EQ(g.gen->getSettings(1).frequency, 1000.0f);
    EXPECT_EQ(g.gen->getSettings(1).waveform, Sine);
}

TEST(SigGen, SineStartsAtPhaseZeroAndContinuesAcrossAFrequencyChange)
{
    Gen g;
    const double w = 2.0 * M_PI * 1000.0 / 44100.0;
    const std::vector<float> first = g.run(2);
    EXPECT_NEAR(first[0], std::sin(2.0 * w), 1e-6);
    for (size_t k = 0; k < first.size(); ++k)
        ASSERT_NEAR(first[k], std::sin((k + 2.0) * w), 1e-4) << k; // single-precision recursion

    // Continue from the last value, in the same direction: no phase jump.
    const float last = first.back();
    const float prev = first[first.size() - 2];
    double phi = std::asin(static_cast<double>(last));
    if (prev > last)
        phi = M_PI - phi;
    g.gen->setFrequency(2000.0f);
    const std::vector<float> next = g.run();
    const double w2 = 2.0 * M_PI * 2000.0 / 44100.0;
    EXPECT_LE(std::fabs(next[0] - last), 2.0 * w2);
    for (size_t k = 0; k < next.size(); ++k)
        ASSERT_NEAR(next[k], std::sin(phi + (k + 2.0) * w2), 1e-4) << k;
}

TEST(SigGen, TriangleCycleAndExactEndValues)
{
    Gen g;
    g.gen->setWaveform(Triangle);
    const std::vector<float> out = g.run(2);
    // After a restart the negative half comes first: 0 -> -1 -> 0 -> +1 -> 0.
    EXPECT_FLOAT_EQ(out[0], -1.0f / 11.0f);
    EXPECT_EQ(out[10], -1.0f);
    EXPECT_EQ(out[21], 0.0f);
    EXPECT_EQ(out[32], 1.0f);
    EXPECT_EQ(out[43], 0.0f);
    for (size_t k = 0; k < 22; ++k)
        EXPECT_LE(out[k], 0.0f) << k;
    for (size_t k = 22; k < 44; ++k)
        EXPECT_GE(out[k], 0.0f) << k;
    for (size_t k = 44; k < out.size(); ++k)
        ASSERT_EQ(out[k], out[k - 44]) << k;
    EXPECT_EQ(g.gen->getOscState(0).segA.length, 11);
    EXPECT_EQ(g.gen->getOscState(0).segB.length, 11);
}

TEST(SigGen, SquareCycle)
{
    Gen g;
    g.gen->setWaveform(Square);
    const std::vector<float> out = g.run(2);
    for (size_t k = 0; k < out.size(); ++k)
        ASSERT_EQ(out[k], (k % 22) < 11 ? 1.0f : -1.0f) << k;
}

TEST(SigGen, DutyExtremesKeepSegmentsAtLeastOneSample)
{
    struct Case {
        int32_t waveform;
        uint32_t duty;
        int32_t up, down;
    };
    const Case cases[] = {
        {Triangle, 0, 1, 22}, {Triangle, 100, 22, 1}, {Square, 0, 1, 22}, {Square, 100, 22, 1},
    };
    for (const Case& c : cases) {
        Gen g;
        g.gen->setWaveform(c.waveform);
        EXPECT_EQ(g.gen->setDuty(c.duty), 0);
        const std::vector<float> out = g.run(2);
        const SigGenOscState& s = g.gen->getOscState(0);
        if (c.waveform == Triangle) {
            EXPECT_EQ(s.segA.length, c.up);
            EXPECT_EQ(s.segB.length, c.down);
        } else {
            EXPECT_EQ(s.square1.length, c.up);
            EXPECT_EQ(s.square2.length, c.down);
        }
        for (float v : out)
            ASSERT_TRUE(std::isfinite(v));
    }
    // A frequency of 0 and one too low for 32-bit lengths still run.
    for (float f : {0.0f, 1e-6f, -5.0f}) {
        Gen g;
        g.gen->setWaveform(Triangle);
        g.gen->setFrequency(f);
        g.run();
        EXPECT_GE(g.gen->getOscState(0).segA.length, 1);
        EXPECT_GE(g.gen->getOscState(0).segB.length, 1);
    }
}

TEST(SigGen, WhiteNoiseFollowsTheMinimalStandardGenerator)
{
    Gen g;
    g.gen->setWaveform(WhiteNoise);
    const std::vector<float> out = g.run();
    const int32_t states[] = {16807, 282475249, 1622650073};
    for (size_t k = 0; k < 3; ++k) {
        const float white = static_cast<float>(states[k] - (1 << 30)) * 0x1p-30f * 0.25f;
        EXPECT_EQ(out[k], white * (1.0f * 23.83f)) << k;
    }
    for (float v : out)
        ASSERT_LT(std::fabs(v), 0.25f * 23.83f);
}

TEST(SigGen, ChannelsWithTheSameSettingsAreBitIdentical)
{
    for (int32_t wave : {Sine, Triangle, Square, WhiteNoise, PinkNoise, Silence}) {
        Gen g;
        g.gen->setWaveform(wave);
        g.gen->setLevel(-60);
        g.gen->setFrequency(333.0f);
        for (int b = 0; b < 3; ++b) {
            g.run();
            ASSERT_EQ(0, std::memcmp(g.io.channel(4), g.io.channel(5), 128 * sizeof(float))) << wave;
        }
    }
}

TEST(SigGen, SilenceAndUnknownWaveformsWriteZeros)
{
    for (int32_t wave : {5, 6, 100, -1}) {
        Gen g;
        g.gen->setWaveform(wave);
        g.io.fill(4, 3.0f);
        const std::vector<float> out = g.run();
        for (float v : out)
            ASSERT_EQ(v, 0.0f) << wave;
    }
}

TEST(SigGen, SettersAndQueries)
{
    Gen g;
    CSigGen& gen = *g.gen;
    EXPECT_EQ(gen.setLevel(120), 0);
    EXPECT_NEAR(gen.getSettings(0).gain, 3.981f, 5e-4);
    EXPECT_EQ(gen.setLevel(60), 0);
    EXPECT_NEAR(gen.getSettings(1).gain, 1.9953f, 1e-4);
    const float kept = gen.getSettings(0).gain;
    EXPECT_EQ(gen.setLevel(481), -1);
    EXPECT_EQ(gen.setLevel(-481), -1);
    EXPECT_EQ(gen.getSettings(0).gain, kept);
    EXPECT_EQ(gen.setLevel(-480), 0);

    EXPECT_EQ(gen.setDuty(101), -1);
    EXPECT_FLOAT_EQ(gen.getSettings(0).duty, 1.01f);

    float f = 0.0f;
    EXPECT_EQ(gen.getFrequency(&f), 0);
    EXPECT_EQ(f, 1000.0f);
    EXPECT_EQ(gen.setChannelFrequency(7, 500.0f), -1);
    EXPECT_EQ(gen.getSettings(0).frequency, 1000.0f);
    EXPECT_EQ(gen.setChannelFrequency(5, 500.0f), 0);
    EXPECT_EQ(gen.getFrequency(&f), -1);
    EXPECT_EQ(f, 1000.0f);
    EXPECT_EQ(gen.getSettings(1).frequency, 500.0f);
    EXPECT_EQ(gen.getFrequency(nullptr), -1);

    // An unchanged frequency leaves the channel clean; a NaN always counts.
    g.run();
    EXPECT_EQ(gen.setFrequency(1000.0f), 0);
    EXPECT_FALSE(gen.isDirty(0));
    EXPECT_TRUE(gen.isDirty(1));
    g.run();
    gen.setFrequency(NAN);
    EXPECT_TRUE(gen.isDirty(0));
}

TEST(SigGen, ProcessChecksAndSampleRate)
{
    Gen g;
    g.io.fill(4, 9.0f);
    g.io.frame.frames = 64;
    EXPECT_EQ(g.module.process(g.io.frame), -1);
    EXPECT_EQ(g.io.channel(4)[0], 9.0f);
    g.io.frame.frames = 128;

    // Not connected yet: nothing happens.
    BuiltModule bare;
    ASSERT_TRUE(bare.build(&sigGenFxns, &kParams, nullptr, 0));
    EXPECT_EQ(bare.process(g.io.frame), 0);
    EXPECT_EQ(g.io.channel(4)[0], 9.0f);
    const buffer_range_t wrongSum[] = {{4, 1}};
    EXPECT_EQ(bare.fxns->run->setChannelRanges(bare.handle, wrongSum, 1), -1);
    EXPECT_FALSE(bare.as<CSigGen>()->isReady());

    g.run();
    EXPECT_EQ(g.gen->setSampleRate(16), -1);
    EXPECT_EQ(g.gen->getSampleRate(), 44100.0f);
    EXPECT_FALSE(g.gen->isDirty(0));
    EXPECT_EQ(g.gen->setSampleRate(0), 0);
    EXPECT_EQ(g.gen->getSampleRate(), 8000.0f);
    EXPECT_TRUE(g.gen->isDirty(0));
}

TEST(SigGen, TriangleFrequencyChangeTakesEffectAtTheNextSegment)
{
    Gen g;
    g.gen->setWaveform(Triangle);
    const std::vector<float> first = g.run();
    // 128 = 11 × 11 + 7: the block ends 7 samples into a falling segment.
    EXPECT_NEAR(first[127], 1.0f - 7.0f / 11.0f, 1e-6f);
    g.gen->setFrequency(500.0f);
    const std::vector<float> next = g.run();
    for (size_t k = 0; k < 3; ++k)
        EXPECT_NEAR(next[k], 1.0f - static_cast<float>(8 + k) / 11.0f, 1e-6f) << k; // old step
    EXPECT_EQ(next[3], 0.0f);
    EXPECT_FLOAT_EQ(next[4], -1.0f / 22.0f);
    EXPECT_EQ(next[25], -1.0f);
    EXPECT_EQ(g.gen->getOscState(0).segA.length, 22);
}

TEST(SigGen, PinkNoiseFiltersTheWhiteSequence)
{
    Gen g;
    g.gen->setWaveform(PinkNoise);
    g.gen->setLevel(-200);
    const std::vector<float> out = g.run();
    const float gain = static_cast<float>(std::pow(10.0, static_cast<double>(-200 * 0.005f))) * 43.01f;
    float b[7] = {};
    const int32_t states[] = {16807, 282475249, 1622650073};
    for (size_t k = 0; k < 3; ++k) {
        const float w = static_cast<float>(states[k] - (1 << 30)) * 0x1p-30f * 0.25f * 0.25f;
        b[0] = 0.99886f * b[0] + w * 0.0555179f;
        b[1] = 0.99332f * b[1] + w * 0.0750759f;
        b[2] = 0.969f * b[2] + w * 0.153852f;
        b[3] = 0.8665f * b[3] + w * 0.3104856f;
        b[4] = 0.55f * b[4] + w * 0.5329522f;
        b[5] = -0.7616f * b[5] - w * 0.016898f;
        const float pink = b[1] + b[0] + b[2] + b[3] + b[4] + b[5] + b[6] + w * 0.5362f;
        b[6] = w * 0.115926f;
        EXPECT_EQ(out[k], pink * gain) << k;
    }
}
