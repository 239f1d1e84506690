#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/model_table.h"
#include "engine/ms_env_est.h"
#include "korvan_harness.h"
#include "simd_levels.h"

namespace {

const envEst_params_t kParams = {16, 2, 1, 128};
const buffer_range_t kRanges[] = {{2, 2}};

// The estimator built inside its fader; tests drive the module itself, so
// the fader's crossfades stay out of the numbers.
struct EnvRig {
    BuiltModule module;
    EnvEstFader* fader = nullptr;
    CEnvEst* env = nullptr;
    EngineChannels io;
    int sample = 0;

    EnvRig()
    {
        EXPECT_TRUE(module.build(&EnvEstFader::moduleFxns, &kParams, kRanges, 1));
        EXPECT_EQ(module.rangeStatus, 0);
        fader = module.as<EnvEstFader>();
        env = fader->getModule();
    }
    // One block of amplitude × sin on channels 2 and 3, or a constant.
    std::vector<float> run(float amplitude, bool sine = true)
    {
        for (uint32_t k = 0; k < 128; ++k, ++sample) {
            const float x = sine ? amplitude * std::sin(0.142475f * static_cast<float>(sample)) : amplitude;
            io.channel(2)[k] = x;
            io.channel(3)[k] = x;
        }
        EXPECT_EQ(env->process(io.frame), 0);
        return io.copy(2);
    }
    std::vector<float> run(float amplitude, int blocks, bool sine = true)
    {
        std::vector<float> last;
        for (int b = 0; b < blocks; ++b)
            last = run(amplitude, sine);
        return last;
    }
};

} // namespace

TEST(EnvEst, FullScaleSineSettlesAtTheMeanSquare)
{
    EnvRig rig;
    ASSERT_EQ(rig.env->setDetector(0), 0);
    ASSERT_EQ(rig.env->setSmoothing(10.0f), 0);
    ASSERT_EQ(rig.env->setAttack(100.0f), 0);
    ASSERT_EQ(rig.env->setRelease(100.0f), 0);
    const std::vector<float> out = rig.run(1.0f, 800);
    for (float v : out)
        ASSERT_NEAR(v, 0.5f, 0.01f);
    EXPECT_EQ(0, std::memcmp(rig.io.channel(2), rig.io.channel(3), 128 * sizeof(float)));
}

TEST(EnvEst, GatedLinearLawNeedsTheLevel)
{
    EnvRig rig;
    ASSERT_EQ(rig.env->setDetector(1), 0);
    ASSERT_EQ(rig.env->setAttack(1000.0f), 0);
    ASSERT_EQ(rig.env->setRelease(1000.0f), 0);
    // A power of 4.9e-7 keeps the level below 10^-6: the envelope stays at
    // its start value 0 and cannot rise.
    const std::vector<float> quiet = rig.run(7e-4f, 100, false);
    EXPECT_LT(rig.env->getDetector(0).level, rig.env->getGateThreshold());
    for (float v : quiet)
        ASSERT_EQ(v, 0.0f);

    // Above the gate it rises by attackCoef per envelope value.
    const std::vector<float> loud = rig.run(0.1f, false);
    EXPECT_GE(rig.env->getDetector(0).level, rig.env->getGateThreshold());
    const float a = rig.env->getDetector(0).attackCoef;
    EXPECT_EQ(a, 1.0f / (44100.0f * 0.001f * 1000.0f + 1.1920929e-7f));
    EXPECT_EQ(loud[0], 0.0f + a);
    for (size_t k = 1; k < loud.size(); ++k)
        ASSERT_EQ(loud[k], loud[k - 1] + a) << k;
}

TEST(EnvEst, DecimationHoldsEachValueForItsFactor)
{
    EnvRig rig;
    ASSERT_EQ(rig.env->setDetector(0), 0);
    ASSERT_EQ(rig.env->setDecimation(6), 0);
    rig.run(1.0f);
    EXPECT_EQ(rig.env->getDecimation(0).count, 2u);
    EXPECT_EQ(rig.env->getDecimation(0).factor, 64u);
    EXPECT_EQ(rig.env->getDecimation(0).decimatedRate, 44100.0f / 64.0f);
    const std::vector<float> out = rig.run(1.0f);
    for (size_t k = 0; k < 128; ++k)
        ASSERT_EQ(out[k], out[k < 64 ? 0 : 64]) << k;
    EXPECT_NE(out[0], out[64]);

    // 8 is accepted but keeps the previous decimation.
    ASSERT_EQ(rig.env->setDecimation(8), 0);
    rig.run(1.0f);
    EXPECT_EQ(rig.env->getApplied(0).decimation, 8);
    EXPECT_EQ(rig.env->getDecimation(0).count, 2u);
    EXPECT_EQ(rig.env->getDecimation(0).invCount, 0.5f);
}

TEST(EnvEst, SilenceFlushesToExactZero)
{
    for (int32_t law : {0, 1, 3}) {
        EnvRig rig;
        ASSERT_EQ(rig.env->setDetector(law), 0);
        rig.run(1.0f, 20);
        const std::vector<float> out = rig.run(0.0f, 300);
        const EnvEstDetector& d = rig.env->getDetector(1);
        EXPECT_EQ(d.smoothed, 0.0f) << law;
        EXPECT_EQ(d.level, 0.0f) << law;
        if (law != 3) {
            EXPECT_EQ(d.envelope, 0.0f) << law;
        }
        for (float v : out)
            ASSERT_EQ(v, 0.0f) << law;
    }
}

TEST(EnvEst, EnvelopeIsClampedTo100AtTheBlockStart)
{
    EnvRig rig;
    ASSERT_EQ(rig.env->setDetector(0), 0);
    rig.run(0.0f);
    rig.env->detectorState(0).envelope = 1000.0f;
    rig.env->detectorState(0).smoothed = 0.0f; // so the first value is exactly 0
    const std::vector<float> out = rig.run(0.0f);
    const float r = rig.env->getDetector(0).releaseCoef;
    EXPECT_EQ(out[0], 0.0f * r + (1.0f - r) * 100.0f);
}

TEST(EnvEst, ExponentialLawCoefficients)
{
    EnvRig rig;
    ASSERT_EQ(rig.env->setDetector(2), 0);
    ASSERT_EQ(rig.env->setAttack(5.0f), 0);
    ASSERT_EQ(rig.env->setRelease(20.0f), 0);
    rig.run(0.5f);
    const float dk = 44100.0f * 0.001f;
    const float a = 1.0f / (dk * 5.0f + 1.1920929e-7f);
    const float r = 1.0f / (dk * 20.0f + 1.1920929e-7f);
    EXPECT_FLOAT_EQ(rig.env->getDetector(0).attackCoef, static_cast<float>(std::pow(10.0, 0.6f * a)));
    EXPECT_FLOAT_EQ(rig.env->getDetector(0).releaseCoef, static_cast<float>(std::pow(10.0, -0.6f * r)));
    // Never below a hundredth of the level.
    const std::vector<float> out = rig.run(0.0f, 50);
    EXPECT_GE(out.back(), rig.env->getDetector(0).level * 0.01f * 0.96f);
}

TEST(EnvEst, SettersGettersAndChecks)
{
    EnvRig rig;
    CEnvEst& env = *rig.env;
    EXPECT_EQ(env.getRequested(0).levelMs, 0.1f);
    EXPECT_EQ(env.setAttack(3.0f), 0);
    EXPECT_EQ(env.setAttack(-1.0f), -1);
    EXPECT_EQ(env.setRelease(NAN), -1);
    EXPECT_EQ(env.setSmoothing(-0.5f), -1);
    EXPECT_EQ(env.setLevelTime(-0.5f), -1);
    EXPECT_EQ(env.setDetector(5), -1);
    EXPECT_EQ(env.setDetector(-1), -1);
    EXPECT_EQ(env.setDecimation(9), -1);
    EXPECT_EQ(env.setDecimation(-1), -1);
    float ms = 0.0f;
    EXPECT_EQ(env.getAttack(&ms), 0);
    EXPECT_EQ(ms, 3.0f);
    EXPECT_EQ(env.getRelease(&ms), 0);
    EXPECT_EQ(ms, 1.0f);
    EXPECT_EQ(env.getAttack(nullptr), -1);
    EXPECT_EQ(env.getRequested(1).detector, 1);
    EXPECT_EQ(env.getRequested(1).decimation, 0);

    // Held: the settings wait; released: they apply at the next block.
    EXPECT_EQ(env.holdChannel(2), 0);
    rig.run(0.2f);
    EXPECT_EQ(env.getApplied(0).attackMs, 0.0f);
    EXPECT_EQ(env.getApplied(1).attackMs, 3.0f);
    EXPECT_EQ(env.releaseChannel(2), 0);
    rig.run(0.2f);
    EXPECT_EQ(env.getApplied(0).attackMs, 3.0f);

    rig.io.fill(2, 0.25f);
    const std::vector<float> before = rig.io.samples;
    rig.io.frame.frames = 64;
    EXPECT_EQ(env.process(rig.io.frame), -1);
    EXPECT_EQ(rig.io.samples, before);
    rig.io.frame.frames = 128;
    EXPECT_EQ(env.deactivateChannel(2), 0);
    EXPECT_EQ(env.process(rig.io.frame), 0);
    EXPECT_EQ(rig.io.channel(2)[5], 0.25f); // inactive: untouched

    EXPECT_EQ(env.setSampleRate(16), -1);
    EXPECT_EQ(env.getSampleRate(), 44100u);
    EXPECT_TRUE(env.isDirty(0));
    EXPECT_EQ(env.setSampleRate(9), 0);
    EXPECT_EQ(env.getSampleRate(), 48000u);
    EXPECT_EQ(env.getSampleRateCode(), 8u); // not stored in the base
}

namespace {

// The block algorithm step by step, as written: squares, decimation into the
// output, smoother, level, detector, hold.
std::vector<float> referenceBlock(const std::vector<float>& x, EnvEstDetector& d, const EnvEstDecimation& dec,
                                  int32_t law, float gate)
{
    const float eps = 1.1920929e-7f;
    const uint32_t n = static_cast<uint32_t>(x.size());
    std::vector<float> s(n), y(n);
    for (uint32_t k = 0; k < n; ++k)
        s[k] = x[k] * x[k];
    for (uint32_t i = 0; i < dec.count; ++i) {
        float sum = s[i * dec.factor];
        for (uint32_t j = 1; j < dec.factor; ++j)
            sum = sum + s[i * dec.factor + j];
        y[i] = sum * dec.invFactor;
    }
    for (uint32_t i = 0; i < dec.count; ++i) {
        d.smoothed = d.smoothCoef * y[i] + d.smoothKeep * d.smoothed;
        s[i] = d.smoothed;
    }
    if (d.smoothed < eps)
        d.smoothed = 0.0f;
    float total = s[0];
    for (uint32_t i = 1; i < dec.count; ++i)
        total = total + s[i];
    d.level = total * dec.invCount * d.levelCoef + d.level * d.levelKeep;
    if (d.level < eps)
        d.level = 0.0f;
    float e = std::min(d.envelope, 100.0f);
    if (law == 0) {
        for (uint32_t i = 0; i < dec.count; ++i) {
            const float h = s[i] > e ? d.attackCoef : d.releaseCoef;
            e = s[i] * h + (1.0f - h) * e;
            s[i] = e;
        }
        d.envelope = e < eps ? 0.0f : e;
    } else if (law == 1) {
        const float up = gate > d.level ? 0.0f : d.attackCoef;
        for (uint32_t i = 0; i < dec.count; ++i) {
            if (s[i] > e)
                e = e + up;
            else if (e > s[i])
                e = e - d.releaseCoef;
            e = std::max(e, 0.0f);
            s[i] = e;
        }
        d.envelope = e;
    } else if (law == 2) {
        e = std::max(e, d.level * 0.01f);
        for (uint32_t i = 0; i < dec.count; ++i) {
            if (e < s[i])
                e = e * d.attackCoef;
            else if (e > s[i])
                e = e * d.releaseCoef;
            s[i] = e;
        }
        d.envelope = e;
    }
    for (uint32_t i = 0; i < dec.count; ++i)
        for (uint32_t j = 0; j < dec.factor; ++j)
            y[i * dec.factor + j] = s[i];
    return y;
}

} // namespace

// The kernels and passes below on every instruction-set level.
using EnvEstLevels = OnLevel<SimdLevel>;

TEST_P(EnvEstLevels, BlockKernelMatchesTheStepByStepAlgorithm)
{
    // Channels 2 and 3 carry different signals; "split" holds channel 3 back
    // from the new settings, so the two run with different laws.
    for (bool split : {false, true}) {
        for (int32_t law : {0, 1, 2, 3}) {
            for (int32_t decimation : {0, 1, 3, 6}) {
                EnvRig rig;
                if (split)
                    rig.env->holdChannel(3);
                rig.env->setDetector(law);
                rig.env->setDecimation(decimation);
                rig.env->setAttack(2.0f);
                rig.env->setRelease(30.0f);
                rig.env->setSmoothing(5.0f);
                rig.run(0.3f); // applies the settings
                for (int b = 0; b < 40; ++b) {
                    EnvEstDetector expected[2] = {rig.env->getDetector(0), rig.env->getDetector(1)};
                    std::vector<float> x[2] = {std::vector<float>(128), std::vector<float>(128)};
                    for (uint32_t c = 0; c < 2; ++c) {
                        const float amplitude = ((b + 3 * static_cast<int>(c)) / 8) % 2 ? 0.9f : 0.002f;
                        for (uint32_t k = 0; k < 128; ++k)
                            x[c][k] = amplitude * std::sin((0.0731f + 0.01f * static_cast<float>(c))
                                                           * static_cast<float>(rig.sample + static_cast<int>(k)))
                                      + 0.01f * std::cos(0.91f * static_cast<float>(k));
                        std::copy(x[c].begin(), x[c].end(), rig.io.channel(2 + c));
                    }
                    rig.sample += 128;
                    ASSERT_EQ(rig.env->process(rig.io.frame), 0);
                    for (uint32_t c = 0; c < 2; ++c) {
                        const std::vector<float> y =
                            referenceBlock(x[c], expected[c], rig.env->getDecimation(c),
                                           rig.env->getApplied(c).detector, rig.env->getGateThreshold());
                        for (uint32_t k = 0; k < 128; ++k)
                            ASSERT_EQ(rig.io.channel(2 + c)[k], y[k])
                                << "law " << law << " e " << decimation << " block " << b << " channel " << c
                                << " sample " << k;
                        ASSERT_EQ(rig.env->getDetector(c).envelope, expected[c].envelope);
                        ASSERT_EQ(rig.env->getDetector(c).level, expected[c].level);
                        ASSERT_EQ(rig.env->getDetector(c).smoothed, expected[c].smoothed);
                    }
                    if (split) {
                        // Never applied: the record as allocated.
                        ASSERT_EQ(rig.env->getApplied(1).detector, 0);
                        ASSERT_EQ(rig.env->getDecimation(1).factor, 1u);
                    }
                }
            }
        }
    }
}

// From a silent start, a signal that starts at the first sample still raises
// the envelope as it did from the old start values of 0.1. The one-pole laws
// forget the head start within 100 ms. The stepping laws 1 and 2 never quite
// do: each start settles on its own step of the same ripple, 10 to 17 % apart
// at 100 ms and still after a second, so they are held to a fifth.
TEST(EnvEst, ASignalFromTheFirstSampleRisesAsFromTheOldStart)
{
    for (uint32_t m = 0; m < kModelCount; ++m) {
        const model_t& model = kModels[m];
        std::vector<float> envelopes[2];
        for (int start = 0; start < 2; ++start) {
            EnvRig rig;
            ASSERT_EQ(rig.env->setDetector(model.detector), 0);
            ASSERT_EQ(rig.env->setDecimation(model.decimation), 0);
            ASSERT_EQ(rig.env->setSmoothing(model.smoothMs), 0);
            // Res N and Res W at their start-up values, 1000 and 60.
            ASSERT_EQ(rig.env->setAttack(model.attackAt1000), 0);
            ASSERT_EQ(rig.env->setRelease(model.releaseAt1 + (model.releaseAt1000 - model.releaseAt1) * 59.0f / 999.0f), 0);
            for (uint32_t c = 0; c < 2 && start == 1; ++c) {
                EnvEstDetector& d = rig.env->detectorState(c);
                d.envelope = d.level = d.smoothed = 0.1f;
            }
            // 100 ms at 44.1 kHz of a sine at -10 dBFS.
            envelopes[start] = rig.run(0.3f, 35);
        }
        const float now = envelopes[0].back();
        const float before = envelopes[1].back();
        std::printf("%s: envelope after 100 ms %.6g, from the old start %.6g\n", model.name, now, before);
        EXPECT_GT(now, 0.0f) << model.name;
        const bool stepping = model.detector == 1 || model.detector == 2;
        EXPECT_NEAR(now, before, (stepping ? 0.2f : 1.0e-5f) * before) << model.name;
    }
}

// The two instances of a crossfade run side by side give what they give one
// after the other: every pair of laws and decimations, the outgoing one
// reading the input the current one overwrites in place, and settings that
// change between blocks. The instances one after the other run on the
// scalar level, the reference. With a crossfade on a line to form, the pass
// forms it where it runs the instances beside each other (the one-pole law
// at full rate and the linear one decimated by two, either way round, on
// every level above the scalar one), and gives the bits of the fader's
// crossfade after the two.
TEST_P(EnvEstLevels, InstancesBesideEachOtherMatchThemOneAfterTheOther)
{
    for (bool mixing : {false, true})
        for (int32_t lawA = 0; lawA < 4; ++lawA)
            for (int32_t lawB = 0; lawB < 4; ++lawB)
                for (int32_t decA : {0, 1, 3})
                    for (int32_t decB : {0, 1, 2}) {
                        // [0] runs beside, [1] one after the other; in each, rigs
                        // 0 and 1 lend their estimators as outgoing and current.
                        EnvRig rigs[2][2];
                        CEnvEst* env[2][2];
                        for (int w = 0; w < 2; ++w)
                            for (int r = 0; r < 2; ++r) {
                                env[w][r] = rigs[w][r].env;
                                env[w][r]->setDetector(r == 0 ? lawA : lawB);
                                env[w][r]->setDecimation(r == 0 ? decA : decB);
                                env[w][r]->setAttack(r == 0 ? 1.0f : 3.0f);
                                env[w][r]->setRelease(r == 0 ? 20.0f : 7.0f);
                                env[w][r]->setSmoothing(r == 0 ? 2.0f : 0.5f);
                            }
                        std::vector<float> io[2][2], out[2][2];
                        int mixedBlocks = 0;
                        for (int b = 0; b < 24; ++b) {
                            // Starts on the increment's steps, some reaching 1 within the block.
                            const EnvCrossfade line{static_cast<float>((b * 96) % 1024) / 1024.0f,
                                                    b % 2 ? 1.0f / 128.0f : 1.0f / 1024.0f, false};
                            if (b == 9)
                                for (int w = 0; w < 2; ++w) {
                                    env[w][1]->setDetector((lawB + 1) % 4);
                                    env[w][1]->setSmoothing(1.5f);
                                }
                            float* ioPtrs[2][2];
                            float* outPtrs[2][2];
                            for (int w = 0; w < 2; ++w)
                                for (int c = 0; c < 2; ++c) {
                                    io[w][c].assign(128, 0.0f);
                                    out[w][c].assign(128, 0.0f);
                                    const float amplitude = ((b + 2 * c) / 5) % 3 == 2 ? 0.0f : 0.2f + 0.6f * c;
                                    for (int k = 0; k < 128; ++k)
                                        io[w][c][k] = amplitude * std::sin(0.05f * (b * 128 + k) * (1.0f + 0.3f * c))
                                                      + 0.01f * std::cos(1.7f * k);
                                    ioPtrs[w][c] = io[w][c].data();
                                    outPtrs[w][c] = out[w][c].data();
                                }
                            bool mixed = false;
                            ASSERT_EQ(CEnvEst::processBeside(*env[0][0], outPtrs[0], *env[0][1], ioPtrs[0], 128,
                                                             nullptr, mixing ? &line : nullptr, &mixed),
                                      0);
                            ASSERT_TRUE(mixing || !mixed);
                            mixedBlocks += mixed ? 1 : 0;
                            ASSERT_TRUE(forceSimdLevel(SimdLevel::Scalar));
                            ASSERT_EQ(env[1][0]->processBuffers(128, ioPtrs[1], outPtrs[1]), 0);
                            ASSERT_EQ(env[1][1]->processBuffers(128, ioPtrs[1], ioPtrs[1]), 0);
                            for (int w = 0; w < 2 && mixing; ++w)
                                for (int c = 0; c < 2; ++c)
                                    if (w == 1 || !mixed)
                                        simdKernels().crossfadeLine(ioPtrs[w][c], outPtrs[w][c], line.start, line.inc,
                                                                    128);
                            ASSERT_TRUE(forceSimdLevel(GetParam()));
                            for (int c = 0; c < 2; ++c) {
                                ASSERT_EQ(0, std::memcmp(io[0][c].data(), io[1][c].data(), 128 * sizeof(float)))
                                    << "laws " << lawA << lawB << " e " << decA << decB << " block " << b
                                    << (mixed ? " crossfade formed in the pass" : "");
                                // Once the pass forms the crossfade, the outgoing outputs are of no use.
                                ASSERT_TRUE(mixed
                                            || 0 == std::memcmp(out[0][c].data(), out[1][c].data(), 128 * sizeof(float)))
                                    << "laws " << lawA << lawB << " e " << decA << decB << " block " << b;
                                for (int r = 0; r < 2; ++r) {
                                    const EnvEstDetector& x = env[0][r]->getDetector(c);
                                    const EnvEstDetector& y = env[1][r]->getDetector(c);
                                    ASSERT_EQ(0, std::memcmp(&x, &y, sizeof x));
                                }
                            }
                        }
                        // Settings change at block 9: the blocks before run beside.
                        const bool besidePair = (lawA == 0 && decA == 0 && lawB == 1 && decB == 1)
                                                || (lawA == 1 && decA == 1 && lawB == 0 && decB == 0);
                        if (mixing && besidePair && GetParam() != SimdLevel::Scalar) {
                            EXPECT_GE(mixedBlocks, 9) << "laws " << lawA << lawB << " e " << decA << decB;
                        }
                    }
}

INSTANTIATE_TEST_SUITE_P(EveryLevel, EnvEstLevels, everyLevel(),
                         [](const ::testing::TestParamInfo<SimdLevel>& level) { return levelName(level.param); });
