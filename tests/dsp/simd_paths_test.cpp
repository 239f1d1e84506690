// Every instruction-set path the modules can be dispatched to, forced one
// after the other, against plain one-sample-at-a-time formulas: the same bits
// (NaN payloads aside) on every path, including the loops' tails.
#include <gtest/gtest.h>

#include <cctype>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <tuple>
#include <limits>
#include <vector>

#include "dsp/simd_kernels.h"
#include "engine/engine.h"
#include "engine/model_table.h"
#include "engine/ms_modulator.h"
#include "engine/ms_sig_gen.h"
#include "korvan_harness.h"
#include "params/params.h"
#include "shell/registry.h"
#include "simd_levels.h"

namespace {

using SimdPaths = OnLevel<SimdLevel>;

// Reads the float's bit pattern through memcpy, which copies the bytes without the undefined
// behaviour of a pointer cast; the whole-chain tests compare these patterns directly, so there
// even NaNs must match bit for bit.
uint32_t bitsOf(float x)
{
    uint32_t b = 0;
    std::memcpy(&b, &x, sizeof b);
    return b;
}

// Bitwise equality, so -0.0 differs from +0.0 and a difference of one unit in rounding fails; any
// two NaNs match whatever their sign or payload.
bool sameBits(float a, float b)
{
    return bitsOf(a) == bitsOf(b) || (std::isnan(a) && std::isnan(b));
}

// Edge values first (signed zeros, subnormals, extremes, infinities, NaN,
// the clip thresholds), then noise in [-2, 2].
std::vector<float> samples(size_t n, uint32_t seed)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Twenty-two fixed values lead every vector, so a call with n below 22 gets only a prefix of
    // them: the kMax / 8 = 17 gains of the eight-sample test are all edge values, infinities and
    // NaN included.
    std::vector<float> v = {0.0f,     -0.0f,  1.0f,    -1.0f,     1e-40f, -1e-40f,  FLT_MIN,     -FLT_MIN,
                            FLT_MAX,  -FLT_MAX, inf,   -inf,      nan,    -nan,     0.0621f,     -0.0621f,
                            1.0f / 16.10175f, -1.0f / 16.10175f, 0.5f, 3e38f, -3e38f, 1e-30f};
    while (v.size() < n) {
        // A linear congruential step on the 32-bit seed, wrapping modulo 2^32; the same seed
        // always yields the same sequence, so repeated runs see identical input.
        seed = seed * 1664525u + 1013904223u;
        // seed >> 8 keeps the top 24 bits, which a float holds exactly; times 4 / 2^24 gives [0,
        // 4), minus 2 gives [-2, 2). E.g. seed >> 8 = 2^23 gives 2 - 2 = 0.
        v.push_back(static_cast<float>(seed >> 8) * (4.0f / 16777216.0f) - 2.0f);
    }
    // Trims the fixed prefix when n is smaller than it; otherwise the loop has already stopped at
    // n.
    v.resize(n);
    return v;
}

// Buffers hold kMax + 1 floats so offset 1 plus the longest length 135 still ends inside them (1 +
// 135 = 136), leaving at least one element after the run to catch writes past its end.
constexpr uint32_t kMax = 136;
// Lengths around the lane widths, and a start one float past alignment.
const uint32_t kLengths[] = {0, 1, 3, 4, 5, 7, 8, 9, 15, 16, 17, 63, 64, 65, 128, 135};

TEST_P(SimdPaths, ElementWiseKernelsMatchTheFormulas)
{
    const SimdKernels& kernels = simdKernels();
    const std::vector<float> x = samples(kMax + 1, 1);
    const std::vector<float> m = samples(kMax + 1, 2);
    std::vector<float> ramp = samples(kMax + 1, 3);
    // Pins the first two ramp values to the fade's ends: with offset 0 the run starts at ramp 0,
    // with offset 1 at ramp 1.
    ramp[0] = 0.0f;
    ramp[1] = 1.0f;
    // Signed zeros, a gain large enough to overflow the bigger samples to infinity, and NaN, so
    // each path must follow IEEE rules for cases such as 0 × inf the way the scalar expression
    // does.
    const float gains[] = {1.0f, 0.0f, -0.0f, 0.37f, -3.5f, 1e30f, std::numeric_limits<float>::quiet_NaN()};

    for (uint32_t offset = 0; offset < 2; ++offset) {
        for (uint32_t n : kLengths) {
            SCOPED_TRACE(::testing::Message() << "offset " << offset << " length " << n);
            // The crossfade writes into its first argument, which is also the incoming signal; a
            // fresh copy of m each pass keeps the original m[i] for the check.
            std::vector<float> fade(m);
            kernels.crossfade(fade.data() + offset, x.data() + offset, ramp.data() + offset, n);
            for (uint32_t k = 0; k < n; ++k) {
                const uint32_t i = k + offset;
                // The expected value keeps this exact order of operations, since reordering float
                // arithmetic changes rounding and the test demands identical bits.
                ASSERT_TRUE(sameBits(fade[i], (1.0f - ramp[i]) * x[i] + ramp[i] * m[i])) << k;
            }
            // Every element outside [offset, offset + n) must still hold m's value, including the
            // one before the run when offset is 1.
            for (uint32_t i = 0; i < kMax + 1; ++i) {
                if (i < offset || i >= offset + n) {
                    ASSERT_TRUE(sameBits(fade[i], m[i])) << "written outside: " << i;
                }
            }
            for (float g : gains) {
                // Filled with the sentinel 9.0 so that writes outside the run show up.
                std::vector<float> y(kMax + 1, 9.0f);
                kernels.scaledProduct(y.data() + offset, x.data() + offset, m.data() + offset, g, n);
                for (uint32_t k = 0; k < n; ++k) {
                    const uint32_t i = k + offset;
                    ASSERT_TRUE(sameBits(y[i], (g * x[i]) * m[i])) << k << " gain " << g;
                }
                std::vector<float> clipped(kMax + 1, 9.0f);
                // Only checked outside the run here; its in-run values are checked below through
                // y.
                kernels.hardClip(clipped.data() + offset, x.data() + offset, g, n);
                for (uint32_t i = 0; i < kMax + 1; ++i) {
                    if (i < offset || i >= offset + n) {
                        ASSERT_EQ(y[i], 9.0f) << "written outside: " << i;
                        ASSERT_EQ(clipped[i], 9.0f) << "written outside: " << i;
                    }
                }
                std::vector<float> inPlace(x);
                // Destination and first source alias here; the result must equal the out-of-place
                // y computed above.
                kernels.scaledProduct(inPlace.data() + offset, inPlace.data() + offset, m.data() + offset, g, n);
                for (uint32_t k = 0; k < n; ++k)
                    ASSERT_TRUE(sameBits(inPlace[k + offset], y[k + offset])) << k;

                // Overwrites y's run with the clip of g × x; y has already passed the outside
                // check, so only the run is compared.
                kernels.hardClip(y.data() + offset, x.data() + offset, g, n);
                for (uint32_t k = 0; k < n; ++k) {
                    const float v = g * x[k + offset];
                    // NaN fails both comparisons and passes through unchanged; -0.0 also passes,
                    // and 0.35 × -0.0 stays -0.0. E.g. g = -3.5, x = 0.5: v = -1.75, clamped to
                    // -1, expected -0.35.
                    const float clamped = v < -1.0f ? -1.0f : (v > 1.0f ? 1.0f : v);
                    ASSERT_TRUE(sameBits(y[k + offset], 0.35f * clamped)) << k << " p " << g;
                }
            }
        }
    }
}

// Lines whose steps are exact, as the faders hand them over: from the
// start, across the end of the fade (the clamp at 1) and past it.
TEST_P(SimdPaths, CrossfadeOnALineMatchesTheRampItStandsFor)
{
    const SimdKernels& kernels = simdKernels();
    const std::vector<float> x = samples(kMax, 7);
    const std::vector<float> m = samples(kMax, 8);
    // Every u and inc is a multiple of 1/1024, so u + k × inc is exact for each k below kMax. The
    // clamp is reached at different points: 0.875 by 1/1024 at k = 128, 1 - 3/1024 at k = 3, 0.5
    // by 1/8 at k = 4, while 1.0 is at it from the start and 0 by 1/1024 never reaches it.
    const struct {
        float u;
        float inc;
    } lines[] = {{0.0f, 1.0f / 1024.0f}, {0.875f, 1.0f / 1024.0f}, {1.0f - 3.0f / 1024.0f, 1.0f / 1024.0f},
                 {0.0f, 1.0f / 128.0f},  {0.5f, 1.0f / 8.0f},       {1.0f, 1.0f / 1024.0f}};
    for (const auto& line : lines) {
        for (uint32_t n : kLengths) {
            SCOPED_TRACE(::testing::Message() << "from " << line.u << " by " << line.inc << " length " << n);
            std::vector<float> fade(m);
            // No offset here; the line runs from the buffer's start.
            kernels.crossfadeLine(fade.data(), x.data(), line.u, line.inc, n);
            for (uint32_t k = 0; k < kMax; ++k) {
                if (k >= n) {
                    ASSERT_TRUE(sameBits(fade[k], m[k])) << "written past the end: " << k;
                    continue;
                }
                // Recomputes the position from k; with exact steps this equals a running sum of
                // inc.
                const float v = line.u + static_cast<float>(k) * line.inc;
                const float r = v > 1.0f ? 1.0f : v;
                ASSERT_TRUE(sameBits(fade[k], (1.0f - r) * x[k] + r * m[k])) << k;
            }
        }
    }
}

TEST_P(SimdPaths, EightSampleStepsMatchTheFormulas)
{
    const SimdKernels& kernels = simdKernels();
    const std::vector<float> x = samples(kMax, 4);
    // One gain per eight-sample step, 17 in all, fewer than the 22 fixed values, so every gain is
    // an edge value.
    const std::vector<float> g = samples(kMax / 8, 5);
    const std::vector<float> start = samples(kMax, 6);
    const std::vector<float> y = samples(kMax, 9);
    const std::vector<float> h = samples(kMax / 8, 10);
    // steps runs from 0, where nothing may be written, to 17, which covers all 136 samples.
    for (uint32_t steps = 0; steps <= kMax / 8; ++steps) {
        std::vector<float> sum(start);
        std::vector<float> first(start);
        kernels.mixSteps(sum.data(), x.data(), g.data(), steps);
        // mixSteps adds into what the buffer holds; mixStepsFirst replaces it, which the reference
        // writes as 0.0f + product.
        kernels.mixStepsFirst(first.data(), x.data(), g.data(), steps);
        std::vector<float> pair(start);
        std::vector<float> pairOnX(x);
        std::vector<float> pairOnY(y);
        kernels.mixStepsFirstPair(pair.data(), x.data(), g.data(), y.data(), h.data(), steps);
        // The destination aliases the first source in this call and the second source in the next;
        // both must give the same bits as the separate-destination pair.
        kernels.mixStepsFirstPair(pairOnX.data(), pairOnX.data(), g.data(), y.data(), h.data(), steps);
        kernels.mixStepsFirstPair(pairOnY.data(), x.data(), g.data(), pairOnY.data(), h.data(), steps);
        for (uint32_t t = 0; t < kMax; ++t) {
            if (t >= 8 * steps) {
                ASSERT_TRUE(sameBits(sum[t], start[t])) << "written past the steps: " << t;
                ASSERT_TRUE(sameBits(first[t], start[t])) << "written past the steps: " << t;
                ASSERT_TRUE(sameBits(pair[t], start[t])) << "written past the steps: " << t;
                continue;
            }
            ASSERT_TRUE(sameBits(sum[t], start[t] + x[t] * g[t / 8])) << steps << " " << t;
            // The literal 0.0f + matters: in round-to-nearest 0.0 + -0.0 is +0.0, so a
            // negative-zero product must come out as +0.0.
            ASSERT_TRUE(sameBits(first[t], 0.0f + x[t] * g[t / 8])) << steps << " " << t;
            // The second product is added after the first one's 0.0f +, left to right, and the
            // kernel must keep that order.
            const float both = (0.0f + x[t] * g[t / 8]) + y[t] * h[t / 8];
            ASSERT_TRUE(sameBits(pair[t], both)) << steps << " " << t;
            ASSERT_TRUE(sameBits(pairOnX[t], both)) << steps << " " << t;
            ASSERT_TRUE(sameBits(pairOnY[t], both)) << steps << " " << t;
        }
    }
}

// The generator's fader fading in, with lengths whose step is a power of two
// (every sum exact) and lengths whose every position carries its own rounding,
// some changed one block into the fade (the sums then go on from a position
// that is no multiple of the new step).
TEST_P(SimdPaths, FaderFollowsTheLiteralRecursion)
{
    const sigGen_params_t params = {16, 2, 1, 128};
    const buffer_range_t ranges[] = {{4, 2}};
    struct Lengths {
        uint32_t first;
        uint32_t later;
    };
    // 128 and 1024 give power-of-two steps; 384, 1000, 3, 333 and 5000 give rounded ones; the last
    // three change length after the first block.
    const Lengths cases[] = {{128, 128}, {384, 384}, {1000, 1000}, {1024, 1024}, {3, 3},
                             {333, 333}, {5000, 5000}, {384, 1024}, {1024, 300}, {700, 9}};
    for (const Lengths& lengths : cases) {
        BuiltModule faded;
        // The faded module's length is set before any processing; the bare module supplies the
        // signal the fade scales.
        ASSERT_TRUE(faded.build(&SigGenFader::moduleFxns, &params, ranges, 1));
        auto* fader = faded.as<SigGenFader>();
        ASSERT_EQ(fader->setFadeLength(lengths.first), 0);
        BuiltModule bare;
        ASSERT_TRUE(bare.build(&sigGenFxns, &params, ranges, 1));
        EngineChannels io;
        EngineChannels ref;

        // inc mirrors the fader's per-sample step and c its position at the start of each block.
        float inc = 1.0f / static_cast<float>(lengths.first);
        float c = 0.0f;
        // Enough blocks to finish the longer fade plus three at full level: 5000 gives 39 + 3 = 42
        // blocks, 3 gives 0 + 3 = 3.
        const uint32_t blocks = (lengths.first > lengths.later ? lengths.first : lengths.later) / 128 + 3;
        for (uint32_t b = 0; b < blocks; ++b) {
            // After one block c is 128 / first, e.g. 0.125 for 1024; with later = 300 the sums
            // then continue in steps of 1/300 from 0.125.
            if (b == 1) {
                ASSERT_EQ(fader->setFadeLength(lengths.later), 0);
                inc = 1.0f / static_cast<float>(lengths.later);
            }
            ASSERT_EQ(faded.process(io.frame), 0);
            ASSERT_EQ(bare.process(ref.frame), 0);
            for (uint32_t ch = 4; ch < 6; ++ch) {
                // Both channels start from the same c, as they share one fade position; c moves on
                // only after the last channel.
                float pos = c;
                for (uint32_t k = 0; k < 128; ++k) {
                    // Fades in from silence: the outgoing side is 0, kept in the formula so
                    // rounding and signed zeros follow the same expression as the kernel's
                    // crossfade.
                    const float expected = (1.0f - pos) * 0.0f + pos * ref.channel(ch)[k];
                    ASSERT_TRUE(sameBits(io.channel(ch)[k], expected))
                        << "lengths " << lengths.first << "/" << lengths.later << " block " << b << " sample " << k;
                    pos = pos + inc;
                    if (pos > 1.0f)
                        pos = 1.0f;
                }
                if (ch == 5)
                    c = pos;
            }
            // Once the fade has ended the position is no longer compared; while it runs it must
            // equal the reference exactly, e.g. 0.125 after block 0 of {1024, 1024}.
            if (c < 1.0f) {
                EXPECT_EQ(fader->getFadeState(0).position, c) << lengths.first << " " << b;
            }
        }
    }
}

// The modulator's fader: the product as written, (gain x input) x carrier,
// faded in over its first 128 samples from the outgoing instance's product
// with gain 0.
TEST_P(SimdPaths, ModulatorFollowsTheLiteralProduct)
{
    const modulator_params_t params = {16, 4, 2, 128};
    const buffer_range_t ranges[] = {{2, 2}, {4, 2}};
    BuiltModule module;
    ASSERT_TRUE(module.build(&ModulatorFader::moduleFxns, &params, ranges, 2));
    // A 128-sample fade ends within block 0, so that block checks the crossfade and blocks 1 and 2
    // the plain product.
    ASSERT_EQ(module.as<ModulatorFader>()->setFadeLength(128), 0);
    EngineChannels io;
    for (int b = 0; b < 3; ++b) {
        for (uint32_t ch = 2; ch < 6; ++ch) {
            // The seed 10 × b + ch gives every block and channel its own noise, each vector led by
            // the edge values.
            const std::vector<float> v = samples(128, 10 * b + ch);
            std::memcpy(io.channel(ch), v.data(), sizeof(float) * 128);
        }
        // Copied before processing, since the module writes its output over channels 2 and 3.
        const std::vector<float> x2 = io.copy(2), x3 = io.copy(3), m4 = io.copy(4), m5 = io.copy(5);
        ASSERT_EQ(module.process(io.frame), 0);
        for (uint32_t k = 0; k < 128; ++k) {
            // The ramp position is k / 128, e.g. 0.5 at k = 64; from block 1 on it stays 1.
            const float c = b == 0 ? static_cast<float>(k) / 128.0f : 1.0f;
            const float y2 = (1.0f * x2[k]) * m4[k];
            const float y3 = (1.0f * x3[k]) * m5[k];
            // The gain-0 product is a signed zero for finite input but NaN for infinite or NaN
            // input, and the fade carries it as is.
            const float z2 = (0.0f * x2[k]) * m4[k];
            const float z3 = (0.0f * x3[k]) * m5[k];
            ASSERT_TRUE(sameBits(io.channel(2)[k], b == 0 ? (1.0f - c) * z2 + c * y2 : y2)) << b << " " << k;
            ASSERT_TRUE(sameBits(io.channel(3)[k], b == 0 ? (1.0f - c) * z3 + c * y3 : y3)) << b << " " << k;
        }
    }
}

// What the whole chain makes of noise, through model changes and with every
// parameter moved, on this path.
std::vector<float> chainOutput()
{
    // Registration happens once per process; later calls reuse what is registered.
    if (!is_registered()) {
        register_all();
        mark_registered();
    }
    audio_engine_t* engine = engine_create();
    engine_apply_defaults(engine);
    std::vector<float> out;
    std::vector<float> l(128), r(128), ol(128), orr(128);
    uint32_t seed = 7;
    // 400 blocks of 128 frames; each run of 40 blocks brings one model change and one parameter
    // change.
    for (int b = 0; b < 400; ++b) {
        for (int k = 0; k < 128; ++k) {
            seed = seed * 1664525u + 1013904223u;
            // Left is noise in [-0.5, 0.5); right is half of it, negated.
            l[k] = static_cast<float>(seed >> 8) * (1.0f / 16777216.0f) - 0.5f;
            r[k] = -l[k] * 0.5f;
        }
        // At b % 40 == 10 parameter 8 is set through paramModel's normalisation to model (b / 40)
        // % 5, so models 0 to 4 come round twice in 400 blocks.
        if (b % 40 == 10)
            engine_set_param(engine, 8, paramModel().toNormalized(static_cast<float>((b / 40) % 5)), false);
        if (b % 40 == 30) {
            // At b % 40 == 30 the next id takes 0.3 + 0.05 × (b % 7): b = 30 sets id 0 to 0.4, b =
            // 70 sets id 1 to 0.3.
            const int32_t id = (b / 40) % get_param_count();
            engine_set_param(engine, id, 0.3f + 0.05f * static_cast<float>(b % 7), false);
        }
        const float* in[2] = {l.data(), r.data()};
        float* outs[2] = {ol.data(), orr.data()};
        engine_process(engine, in, outs, 128);
        // Each block appends 128 left samples and then 128 right ones, 102400 values in all.
        out.insert(out.end(), ol.begin(), ol.end());
        out.insert(out.end(), orr.begin(), orr.end());
    }
    engine_destroy(engine);
    return out;
}

TEST_P(SimdPaths, WholeChainGivesTheScalarBits)
{
    // The fixture has already forced this test's level; the second run is on the scalar path, and
    // TearDown restores the processor's level.
    const std::vector<float> here = chainOutput();
    ASSERT_TRUE(forceSimdLevel(SimdLevel::Scalar));
    const std::vector<float> scalar = chainOutput();
    ASSERT_EQ(here.size(), scalar.size());
    for (size_t i = 0; i < here.size(); ++i)
        ASSERT_EQ(bitsOf(here[i]), bitsOf(scalar[i])) << "sample " << i / 2 << " of channel " << i % 2;
}

// Each instance is named after its level, e.g.
// EveryLevel/SimdPaths.WholeChainGivesTheScalarBits/Avx2.
INSTANTIATE_TEST_SUITE_P(EveryLevel, SimdPaths, everyLevel(),
                         [](const ::testing::TestParamInfo<SimdLevel>& level) { return levelName(level.param); });

// The chain from one model: steady, through a crossfade into every other
// model and back, a model change in the middle of a crossfade, and every
// other parameter moved, each change fading what it fades.
std::vector<float> modelOutput(uint32_t model)
{
    if (!is_registered()) {
        register_all();
        mark_registered();
    }
    audio_engine_t* engine = engine_create();
    engine_apply_defaults(engine);
    std::vector<float> out;
    std::vector<float> l(128), r(128), ol(128), orr(128);
    // The seed depends only on the model, so both runs compared for it receive the same input.
    uint32_t seed = 11 + model;
    auto run = [&](int blocks) {
        for (int b = 0; b < blocks; ++b) {
            for (int k = 0; k < 128; ++k) {
                seed = seed * 1664525u + 1013904223u;
                l[k] = static_cast<float>(seed >> 8) * (1.0f / 16777216.0f) - 0.5f;
                // Since 7 is odd, k × 7 mod 128 visits every index once, so right is a reshuffled,
                // scaled left plus a small sine.
                r[k] = l[(k * 7) % 128] * 0.3f + 0.1f * std::sin(0.01f * static_cast<float>(k));
            }
            const float* in[2] = {l.data(), r.data()};
            float* outs[2] = {ol.data(), orr.data()};
            engine_process(engine, in, outs, 128);
            out.insert(out.end(), ol.begin(), ol.end());
            out.insert(out.end(), orr.begin(), orr.end());
        }
    };
    auto setModel = [&](uint32_t m) {
        engine_set_param(engine, 8, paramModel().toNormalized(static_cast<float>(m)), false);
    };
    // Twenty-four steady blocks in the model before any change.
    setModel(model);
    run(24);
    for (uint32_t other = 0; other < kModelCount; ++other) {
        if (other == model)
            continue;
        // Per other model: 12 blocks in it, one block back home, 2 in the following model (which
        // wraps and can be the test's own), then 12 back home.
        setModel(other);
        run(12);
        setModel(model);
        run(1);
        setModel((other + 1) % kModelCount);
        run(2);
        setModel(model);
        run(12);
    }
    // Every parameter but the model is moved to 0.15 and then 0.85, four blocks each, and left
    // where it ends.
    for (int32_t id = 0; id < get_param_count(); ++id) {
        if (id == 8)
            continue;
        for (float value : {0.15f, 0.85f}) {
            engine_set_param(engine, id, value, false);
            run(4);
        }
    }
    engine_destroy(engine);
    return out;
}

using SimdChain = OnLevel<std::tuple<SimdLevel, uint32_t>>;

TEST_P(SimdChain, SteadyAndThroughEveryCrossfadeGivesTheScalarBits)
{
    const uint32_t model = std::get<1>(GetParam());
    const std::vector<float> here = modelOutput(model);
    ASSERT_TRUE(forceSimdLevel(SimdLevel::Scalar));
    const std::vector<float> scalar = modelOutput(model);
    ASSERT_EQ(here.size(), scalar.size());
    // The index splits as block i / 256, channel (i / 128) % 2, sample i % 128, following the 256
    // values each block appends.
    for (size_t i = 0; i < here.size(); ++i)
        ASSERT_EQ(bitsOf(here[i]), bitsOf(scalar[i]))
            << "block " << i / 256 << " channel " << (i / 128) % 2 << " sample " << i % 128;
}

// Every level crossed with every model index from 0 to kModelCount - 1.
INSTANTIATE_TEST_SUITE_P(EveryLevel, SimdChain,
                         ::testing::Combine(everyLevel(), ::testing::Range(0u, kModelCount)),
                         [](const ::testing::TestParamInfo<std::tuple<SimdLevel, uint32_t>>& param) {
                             std::string name = std::string(levelName(std::get<0>(param.param))) + "_";
                             // Only alphanumeric characters of the model name are kept, since
                             // gtest parameter names may hold only letters, digits and
                             // underscores; the level and an underscore lead.
                             for (const char* p = kModels[std::get<1>(param.param)].name; *p; ++p)
                                 if (std::isalnum(static_cast<unsigned char>(*p)))
                                     name += *p;
                             return name;
                         });

} // namespace
