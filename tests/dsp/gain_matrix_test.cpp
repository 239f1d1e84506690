/*
 * Tests the gain matrix, which routes engine channels to outputs through per-source gain curves
 * that ramp toward committed levels in 8-sample steps. A level set with a setter takes effect only
 * after a commit, and the ramp starts with the next processed block. SingleGain hosts a
 * one-source, one-input, one-output instance, and runSteps reads the gain of every step back from
 * a unit input. linearSteps and expSteps repeat the module's arithmetic, so each step can be
 * predicted exactly. Further tests cover setup limits, ramp laws, setter validation, decibel
 * forms, output gains and masks, and block-length refusal. The rest cover routing, in-place
 * summing, and the in-splitter and out-mixer specs that configure two chained instances.
 */
#include "dsp/gain_matrix.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "dsp/plain_module_host.h"
#include "engine/ms_in_splitter.h"
#include "engine/ms_out_mixer.h"

using plain_test::Channels;
using plain_test::ModuleHost;

namespace {

// kN is the configured block length. The module refuses any other frame count.
constexpr uint32_t kN = 128;
// A 128-sample block holds 16 steps of 8 samples.
constexpr uint32_t kM = kN / 8;
// Lowest gain an exponential ramp computes from, 2^-30, because a logarithmic ramp cannot start
// from or end at 0.
constexpr float kFloor = 0x1p-30f;

// The step values of a linear ramp, by the module's own arithmetic.
std::vector<float> linearSteps(float from, float to, uint32_t steps)
{
    // The increment is (to - from) * (1 / steps), and each step is (x + inc) * 1.0f, because the
    // tests compare exactly. The last step is set to the target rather than accumulated, so
    // rounding never leaves it off target. At 44 kHz a 40 ms ramp is 44 * 40 / 8 = 220 steps.
    const float inc = (to - from) * (1.0f / static_cast<float>(steps));
    std::vector<float> v;
    float x = from;
    for (uint32_t k = 1; k <= steps; ++k) {
        x = k < steps ? (x + inc) * 1.0f : to;
        v.push_back(x);
    }
    return v;
}

std::vector<float> expSteps(float from, float to, uint32_t steps)
{
    // Start and target are raised to kFloor only to compute the multiplier: the decibel distance
    // divided by the step count, converted back to a gain. The last step is the unclamped target,
    // so a ramp down ends on exactly 0.
    const float f = from < kFloor ? kFloor : from;
    const float t = to < kFloor ? kFloor : to;
    const float mult = dbToGain((gainToDb(t) - gainToDb(f)) * (1.0f / static_cast<float>(steps)));
    std::vector<float> v;
    float x = f;
    for (uint32_t k = 1; k <= steps; ++k) {
        x = k < steps ? (x + 0.0f) * mult : to;
        v.push_back(x);
    }
    return v;
}

// One source, one input routed by curve 1 to one output.
struct SingleGain {
    // Size 20, one source, one input, one output and 128 frames.
    gainMatrix_config_t cfg{20, 1, 1, 1, kN};
    ModuleHost host{gainMatrix_fxns, &cfg};
    Channels ch{1, kN};

    SingleGain()
    {
        // Input 0 of output 0 comes from source 0 through curve 1, the base level curve. Curve 0
        // would leave the entry unrouted.
        const uint8_t src[1] = {0};
        const uint8_t curve[1] = {1};
        EXPECT_TRUE(host.ok());
        EXPECT_EQ(gainMatrix_setRouting(host.handle(), src, curve), 0);
    }
    void* h() { return host.handle(); }
    gainMatrix_t* gm() { return static_cast<gainMatrix_t*>(host.handle()); }

    // The gain of every 8-sample step over the given number of blocks, read
    // from the output for a unit input; each step's 8 samples must agree.
    std::vector<float> runSteps(uint32_t blocks)
    {
        std::vector<float> steps;
        for (uint32_t b = 0; b < blocks; ++b) {
            // The unit input is refilled each block because the output overwrites channel 0 in
            // place.
            ch.fill(0, 1.0f);
            EXPECT_EQ(host.process(ch.ptrs(), 1, kN), 0);
            for (uint32_t k = 0; k < kM; ++k) {
                // Gains change only between steps, so samples 1 to 7 of a step must equal sample
                // 0.
                for (uint32_t j = 1; j < 8; ++j)
                    EXPECT_EQ(ch[0][8 * k + j], ch[0][8 * k]);
                steps.push_back(ch[0][8 * k]);
            }
        }
        return steps;
    }
};

void expectSteps(const std::vector<float>& got, const std::vector<float>& want, size_t offset = 0)
{
    ASSERT_GE(got.size(), offset + want.size());
    for (size_t k = 0; k < want.size(); ++k)
        ASSERT_EQ(got[offset + k], want[k]) << "step " << k;
}

struct NotifyLog {
    std::vector<std::pair<uint32_t, float>> calls;
    // Notify callback. The user pointer is the log passed to gainMatrix_setNotify.
    static void hook(uint32_t source, float level, void* user)
    {
        static_cast<NotifyLog*>(user)->calls.emplace_back(source, level);
    }
};

} // namespace

TEST(GainMatrixSetup, BlocksFitTheEngineLimits)
{
    // Nine records for either config, each at most 10240 bytes, in space 17. Record 8 is the only
    // one aligned to 4.
    EXPECT_EQ(gainMatrix_fxns.setup->numAlloc(), 9);
    const gainMatrix_config_t configs[] = {{20, 2, 2, 6, 128}, {20, 1, 4, 2, 128}};
    for (const auto& cfg : configs) {
        mem_rec_t recs[9] = {};
        ASSERT_EQ(gainMatrix_fxns.setup->alloc(&cfg, recs), 9);
        for (int r = 0; r < 9; ++r) {
            EXPECT_GT(recs[r].size, 0u);
            EXPECT_LE(recs[r].size, 10240u);
            EXPECT_EQ(recs[r].space, 17);
            EXPECT_EQ(recs[r].alignment, r == 8 ? 4u : 8u);
        }
        ModuleHost host(gainMatrix_fxns, &cfg);
        ASSERT_TRUE(host.ok());
        auto* gm = static_cast<gainMatrix_t*>(host.handle());
        // A fresh instance has 16 steps per block, a 44 kHz step rate and is enabled.
        EXPECT_EQ(gm->steps, 16u);
        EXPECT_EQ(gm->fsKHz, 44u);
        EXPECT_EQ(gm->enabled, 1);
        // Carved buffers start on 16 bytes.
        for (uint32_t o = 0; o < cfg.outputs; ++o)
            EXPECT_EQ(reinterpret_cast<uintptr_t>(gm->accumulators[o]) % 16, 0u);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(gm->curves[0][0]) % 16, 0u);
    }
    mem_rec_t recs[9] = {};
    const gainMatrix_config_t cfg{20, 1, 1, 1, 128};
    // A null config, null records or a null handle is refused with -1.
    EXPECT_EQ(gainMatrix_fxns.setup->alloc(nullptr, recs), -1);
    EXPECT_EQ(gainMatrix_fxns.setup->alloc(&cfg, nullptr), -1);
    EXPECT_EQ(gainMatrix_fxns.setup->init(nullptr, recs, &cfg), -1);
    EXPECT_EQ(gainMatrix_fxns.run->process(nullptr, nullptr), -1);
    EXPECT_EQ(gainMatrix_fxns.run->reset(nullptr), -1);
}

TEST(GainMatrixRamp, FreshInstanceIsSilentUntilCommitted)
{
    SingleGain g;
    // No level has been committed, so the output stays 0. setLevel alone starts no ramp either.
    for (float v : g.runSteps(2))
        EXPECT_EQ(v, 0.0f);
    gainMatrix_setLevel(g.h(), 0, 1.0f);
    for (float v : g.runSteps(1))
        EXPECT_EQ(v, 0.0f);
}

TEST(GainMatrixRamp, LinearRampsEndExactlyOnTarget)
{
    // Ramp time in milliseconds and the step count it must give at 44 kHz: 40 ms is 220 steps and
    // 100 ms is 550. 1 ms and a negative time both give 11.
    struct Case {
        int32_t ms;
        uint32_t steps;
    } cases[] = {{40, 220}, {100, 550}, {1, 11}, {-5, 11}};
    for (const Case& c : cases) {
        SingleGain g;
        gainMatrix_setRampTime(g.h(), 0, c.ms);
        gainMatrix_setLevel(g.h(), 0, 0.8f);
        ASSERT_EQ(gainMatrix_commit(g.h(), 0), 0);
        // Two blocks beyond the ramp, so the gain is seen holding. 220 steps need 220 / 16 + 2 =
        // 15 blocks.
        const uint32_t blocks = c.steps / kM + 2;
        const std::vector<float> got = g.runSteps(blocks);
        const std::vector<float> want = linearSteps(0.0f, 0.8f, c.steps);
        expectSteps(got, want);
        // The second-to-last step must still differ from the target, so the ramp cannot arrive
        // early.
        EXPECT_NE(got[c.steps - 2], 0.8f) << c.ms;
        for (size_t k = c.steps; k < got.size(); ++k)
            EXPECT_EQ(got[k], 0.8f);
        // Once the ramp ends, the source is marked steady.
        EXPECT_EQ(g.gm()->sourceRecords[0].steady, 1);
    }
}

TEST(GainMatrixRamp, ExponentialRampsDownToExactlyZero)
{
    SingleGain g;
    gainMatrix_setRampTime(g.h(), 0, 40);
    // Shape 1 makes the ramp exponential, and mode 0 times it by the 40 ms ramp time, giving the
    // same 220 steps as a linear ramp.
    ASSERT_EQ(gainMatrix_setRampLaw(g.h(), 0, 1, 0, 5), 0);
    // Up from silence: starts at 2^-30.
    gainMatrix_setLevel(g.h(), 0, 1.0f);
    gainMatrix_commit(g.h(), 0);
    std::vector<float> got = g.runSteps(15);
    expectSteps(got, expSteps(0.0f, 1.0f, 220));
    EXPECT_EQ(got[219], 1.0f);

    gainMatrix_setLevel(g.h(), 0, 0.0f);
    gainMatrix_commit(g.h(), 0);
    got = g.runSteps(15);
    const std::vector<float> want = expSteps(1.0f, 0.0f, 220);
    expectSteps(got, want);
    // The last accumulated step is still at or above the floor. Only the final step drops to 0.
    EXPECT_GE(got[218], kFloor);
    EXPECT_EQ(got[219], 0.0f);
    for (size_t k = 220; k < got.size(); ++k)
        EXPECT_EQ(got[k], 0.0f);

    // A later commit with nothing to ramp keeps the gain on exactly 0.
    gainMatrix_commit(g.h(), 0);
    for (float v : g.runSteps(2))
        EXPECT_EQ(v, 0.0f);
    // The gain is held at exactly 0, not at the floor.
    EXPECT_EQ(g.gm()->sourceRecords[0].gains[0].current, 0.0f);
}

TEST(GainMatrixRamp, ExponentialFixedRateCountsStepsPerDecibel)
{
    SingleGain g;
    gainMatrix_setLevel(g.h(), 0, 1.0f);
    gainMatrix_commit(g.h(), 0);
    // 40 blocks, 640 steps, take the default 550-step rise to 1 to its end before the law changes.
    g.runSteps(40);
    // Mode 1 ramps at a fixed number of steps per decibel instead of over a fixed time.
    ASSERT_EQ(gainMatrix_setRampLaw(g.h(), 0, 1, 1, 5), 0);
    gainMatrix_setLevel(g.h(), 0, 0.1f);
    gainMatrix_commit(g.h(), 0);

    // 44 kHz, N 128, rate 0.5: L = 352 / 64 steps per decibel.
    const float L = 352.0f / (128.0f * 0.5f);
    const float K = dbToGain(1.0f / L);
    const float D = -(gainToDb(0.1f) - gainToDb(1.0f));
    // 20 dB at 5.5 steps per dB is 110 steps, truncated to an integer. The commit stores this
    // count as pending.
    const int32_t count = static_cast<int32_t>(L * D);
    EXPECT_NEAR(count, 110, 1);
    EXPECT_EQ(g.gm()->sourceRecords[0].pendingCounts[0], count);

    const std::vector<float> got = g.runSteps(10);
    float x = 1.0f;
    for (int32_t k = 1; k < count; ++k) {
        // Each step divides by K, the gain of one step's share of a decibel. The last step lands
        // on 0.1 exactly instead.
        x = (x + 0.0f) * (1.0f / K);
        ASSERT_EQ(got[k - 1], x) << k;
    }
    EXPECT_EQ(got[count - 1], 0.1f);
    EXPECT_EQ(got[count + 5], 0.1f);
}

TEST(GainMatrixRamp, NewCommitRampsOnFromTheCurrentValue)
{
    SingleGain g;
    gainMatrix_setRampTime(g.h(), 0, 40);
    gainMatrix_setLevel(g.h(), 0, 1.0f);
    gainMatrix_commit(g.h(), 0);
    std::vector<float> got = g.runSteps(2);
    // After 32 of the 220 steps toward 1 the gain is in between. The next ramp must start from
    // there.
    const float reached = got.back();
    gainMatrix_setLevel(g.h(), 0, 0.25f);
    gainMatrix_commit(g.h(), 0);
    // Commits not yet taken over are replaced.
    gainMatrix_setLevel(g.h(), 0, 0.5f);
    gainMatrix_commit(g.h(), 0);
    // The ramp runs the full 220 steps from the reached value to 0.5, with no trace of 0.25.
    got = g.runSteps(15);
    expectSteps(got, linearSteps(reached, 0.5f, 220));
}

TEST(GainMatrixRamp, LevelEqualToCurrentNeedsNoRampAndReportsAtOnce)
{
    SingleGain g;
    NotifyLog log;
    gainMatrix_setNotify(g.h(), &NotifyLog::hook, &log);
    gainMatrix_setRampTime(g.h(), 0, 40);
    gainMatrix_setLevel(g.h(), 0, 0.5f);
    gainMatrix_commit(g.h(), 0);
    // 13 blocks are 208 steps, short of the 220 that end the ramp, so nothing is reported yet.
    g.runSteps(13);
    EXPECT_TRUE(log.calls.empty());
    g.runSteps(1); // the 220th step falls in the 14th block
    // Exactly one report at the ramp's end, giving the source and its reached level.
    ASSERT_EQ(log.calls.size(), 1u);
    EXPECT_EQ(log.calls[0].first, 0u);
    EXPECT_EQ(log.calls[0].second, 0.5f);

    // Setting the level the gain already has marks it done, and the commit then needs no steps.
    ASSERT_EQ(gainMatrix_setLevel(g.h(), 0, 0.5f), 0);
    EXPECT_EQ(g.gm()->sourceRecords[0].levelDone, 1);
    gainMatrix_commit(g.h(), 0);
    EXPECT_EQ(g.gm()->sourceRecords[0].pendingCounts[0], 0);
    // The report comes with the next block and only once. Two more blocks bring none.
    for (float v : g.runSteps(1))
        EXPECT_EQ(v, 0.5f);
    ASSERT_EQ(log.calls.size(), 2u);
    EXPECT_EQ(log.calls[1].second, 0.5f);
    g.runSteps(2);
    EXPECT_EQ(log.calls.size(), 2u);
}

TEST(GainMatrixRamp, TrimRampsLinearlyOnTopOfTheLevel)
{
    SingleGain g;
    gainMatrix_setLevel(g.h(), 0, 1.0f);
    gainMatrix_commit(g.h(), 0);
    g.runSteps(40);
    // The trim has its own ramp time, here 40 ms or 220 steps, and multiplies the steady level. It
    // accumulates from 1 and its last step lands on 0.5.
    ASSERT_EQ(gainMatrix_setTrim(g.h(), 0, 0.5f, 40), 0);
    const std::vector<float> got = g.runSteps(15);
    const float inc = (0.5f - 1.0f) / 220.0f;
    float trim = 1.0f;
    for (uint32_t k = 1; k < 220; ++k) {
        trim += inc;
        ASSERT_EQ(got[k - 1], 1.0f * trim) << k;
    }
    EXPECT_EQ(got[219], 0.5f);
    EXPECT_EQ(got[230], 0.5f);
}

TEST(GainMatrixSetters, RejectBadArgumentsWithoutChanges)
{
    SingleGain g;
    void* h = g.h();
    // Shape, mode and rate with the expected status. Shape 2 and mode 2 are refused. A fixed rate
    // (mode 1) must be 1 to 100 and is refused with the linear shape. Mode 0 accepts any rate.
    struct LawCase {
        int32_t shape, mode, rate, status;
    } laws[] = {
        {0, 1, 5, -1}, {1, 1, 0, -1}, {1, 1, 101, -1}, {2, 0, 0, -1}, {0, 2, 0, -1},
        {1, 1, 1, 0},  {1, 1, 100, 0}, {0, 0, 0, 0},    {1, 0, 999, 0},
    };
    for (const LawCase& c : laws) {
        gainMatrix_source_t before = g.gm()->sourceRecords[0];
        EXPECT_EQ(gainMatrix_setRampLaw(h, 0, c.shape, c.mode, c.rate), c.status)
            << c.shape << " " << c.mode << " " << c.rate;
        if (c.status != 0) {
            // A refused call must leave the source record unchanged byte for byte.
            EXPECT_EQ(std::memcmp(&before, &g.gm()->sourceRecords[0], sizeof before), 0);
        }
    }
    // The last accepted fixed-rate call used rate 100, and the timed calls after it leave rampRate
    // at 10.
    EXPECT_FLOAT_EQ(g.gm()->sourceRecords[0].rampRate, 10.0f);

    // Every per-source setter and getter, each called below and above the single valid source
    // index.
    const std::function<int32_t(int32_t)> perSource[] = {
        [&](int32_t s) { return gainMatrix_setLevel(h, s, 1.0f); },
        [&](int32_t s) { return gainMatrix_setPairGains(h, s, 1.0f, 1.0f); },
        [&](int32_t s) { return gainMatrix_setCrossGains(h, s, 1.0f, 1.0f); },
        [&](int32_t s) { return gainMatrix_setRampTime(h, s, 10); },
        [&](int32_t s) { return gainMatrix_setRampLaw(h, s, 0, 0, 0); },
        [&](int32_t s) { return gainMatrix_commit(h, s); },
        [&](int32_t s) { return gainMatrix_setTrim(h, s, 1.0f, 10); },
        [&](int32_t s) { return gainMatrix_setLevelDb(h, s, 0, 10, 0); },
        [&](int32_t s) { return gainMatrix_setPairBalance(h, s, 0, 0); },
        [&](int32_t s) { return gainMatrix_setCrossBalance(h, s, 0, 0); },
        [&](int32_t s) { return gainMatrix_setTrimDb(h, s, 0, 10); },
        [&](int32_t s) { float v; return gainMatrix_getLevel(h, s, &v); },
    };
    const gainMatrix_source_t before = g.gm()->sourceRecords[0];
    for (const auto& op : perSource) {
        EXPECT_EQ(op(1), -1);
        EXPECT_EQ(op(-1), -1);
    }
    EXPECT_EQ(std::memcmp(&before, &g.gm()->sourceRecords[0], sizeof before), 0);
    EXPECT_EQ(gainMatrix_setLevel(nullptr, 0, 1.0f), -1);
    // An enabled value of 2 is refused.
    EXPECT_EQ(gainMatrix_setEnabled(h, 2), -1);
    EXPECT_EQ(gainMatrix_setRouting(h, nullptr, nullptr), -1);
}

TEST(GainMatrixSetters, SampleRateSetsTheStepRate)
{
    SingleGain g;
    // Code 9 gives a 48 kHz step rate, so 40 ms becomes 48 * 40 / 8 = 240 steps, and 16 blocks
    // cover 256 steps.
    EXPECT_EQ(gainMatrix_setSampleRate(g.h(), 9), 0);
    EXPECT_EQ(g.gm()->fsKHz, 48u);
    gainMatrix_setRampTime(g.h(), 0, 40);
    gainMatrix_setLevel(g.h(), 0, 1.0f);
    gainMatrix_commit(g.h(), 0);
    expectSteps(g.runSteps(16), linearSteps(0.0f, 1.0f, 240));
    // Code 16 is refused and the rate then reads 44 kHz. Code 0 gives 8 kHz.
    EXPECT_EQ(gainMatrix_setSampleRate(g.h(), 16), -1);
    EXPECT_EQ(g.gm()->fsKHz, 44u);
    EXPECT_EQ(gainMatrix_setSampleRate(g.h(), 0), 0);
    EXPECT_EQ(g.gm()->fsKHz, 8u);
}

TEST(GainMatrixSetters, DecibelFormsAndGetters)
{
    SingleGain g;
    void* h = g.h();
    // Decibel values are in units of 2^-23 dB, 8388608 per dB, so q6 is 6 dB.
    const int32_t q6 = 6 * 8388608;
    int32_t a = 0, b = 0;
    float fa = 0, fb = 0;

    EXPECT_EQ(gainMatrix_getLevelDb(h, 0, &a), 0);
    // A zero level has no finite decibel value and reads back as INT32_MIN.
    EXPECT_EQ(a, INT32_MIN);
    // The decibel setter takes a ramp time and a mute flag and commits by itself. It stores 40 ms
    // and sets latchRequest.
    EXPECT_EQ(gainMatrix_setLevelDb(h, 0, -q6, 40, 0), 0);
    EXPECT_EQ(g.gm()->sourceRecords[0].rampTimeMs, 40);
    EXPECT_EQ(g.gm()->sourceRecords[0].latchRequest, 1);
    gainMatrix_getLevel(h, 0, &fa);
    EXPECT_EQ(fa, dbToGain(-6.0f));
    gainMatrix_getLevelDb(h, 0, &a);
    // The round trip goes through a float gain, so it is held only to within 64 units, 2^-17 dB.
    EXPECT_NEAR(a, -q6, 64);
    // With the mute flag set, the level becomes 0.
    gainMatrix_setLevelDb(h, 0, -q6, 40, 1);
    gainMatrix_getLevel(h, 0, &fa);
    EXPECT_EQ(fa, 0.0f);

    // Expected gains of both sides. A pair balance below 0 attenuates the second side and above 0
    // the first, and mute silences the attenuated side. A cross balance works the other way round,
    // and at 0 with mute it silences its first side.
    struct Balance {
        bool cross;
        int32_t v, mute;
        float a, b;
    } cases[] = {
        {false, -q6, 0, 1.0f, dbToGain(-6.0f)}, {false, q6, 0, dbToGain(-6.0f), 1.0f},
        {false, 0, 0, dbToGain(0.0f), 1.0f},    {false, -q6, 1, 1.0f, 0.0f},
        {false, q6, 1, 0.0f, 1.0f},             {true, -q6, 0, dbToGain(-6.0f), 1.0f},
        {true, q6, 0, 1.0f, dbToGain(-6.0f)},   {true, 0, 1, 0.0f, 1.0f},
        {true, q6, 1, 1.0f, 0.0f},
    };
    for (const Balance& c : cases) {
        gainMatrix_setRampTime(h, 0, 7);
        if (c.cross) {
            EXPECT_EQ(gainMatrix_setCrossBalance(h, 0, c.v, c.mute), 0);
            gainMatrix_getCrossGains(h, 0, &fa, &fb);
        } else {
            EXPECT_EQ(gainMatrix_setPairBalance(h, 0, c.v, c.mute), 0);
            gainMatrix_getPairGains(h, 0, &fa, &fb);
        }
        EXPECT_EQ(fa, c.a) << c.cross << " " << c.v << " " << c.mute;
        EXPECT_EQ(fb, c.b) << c.cross << " " << c.v << " " << c.mute;
        // The balance setters leave the ramp time at 100 ms, whatever was set just before.
        EXPECT_EQ(g.gm()->sourceRecords[0].rampTimeMs, 100);
    }
    gainMatrix_setPairGains(h, 0, 0.0f, 1.0f);
    gainMatrix_getPairGainsDb(h, 0, &a, &b);
    // Gains 0 and 1 read back as INT32_MIN and exactly 0 dB.
    EXPECT_EQ(a, INT32_MIN);
    EXPECT_EQ(b, 0);
    gainMatrix_setCrossGains(h, 0, 0.5f, 2.0f);
    gainMatrix_getCrossGainsDb(h, 0, &a, &b);
    // 0.5 and 2 are about -6.0206 and +6.0206 dB.
    EXPECT_NEAR(a, -6.0206 * 8388608, 64);
    EXPECT_NEAR(b, 6.0206 * 8388608, 64);

    EXPECT_EQ(gainMatrix_setTrimDb(h, 0, -q6, 40), 0);
    gainMatrix_getTrim(h, 0, &fa);
    EXPECT_EQ(fa, dbToGain(-6.0f));

    // The helpers follow the 20 log10 amplitude law, so 20 dB is a gain of 10.
    EXPECT_NEAR(dbToGain(20.0f), 10.0f, 1e-5f);
    EXPECT_NEAR(dbToGain(-6.0f), 0.501187f, 1e-6f);
    EXPECT_NEAR(gainToDb(0.1f), -20.0f, 1e-5f);
}

TEST(GainMatrixOutputs, OutputGainsMaskAndMasterScaleTheOutputs)
{
    // One source and one input feeding three outputs through curve 1.
    const gainMatrix_config_t cfg{20, 1, 1, 3, kN};
    ModuleHost host(gainMatrix_fxns, &cfg);
    ASSERT_TRUE(host.ok());
    void* h = host.handle();
    const uint8_t src[3] = {0, 0, 0};
    const uint8_t curve[3] = {1, 1, 1};
    ASSERT_EQ(gainMatrix_setRouting(h, src, curve), 0);
    gainMatrix_setLevel(h, 0, 1.0f);
    gainMatrix_commit(h, 0);
    const float gains[3] = {0.5f, 2.0f, 4.0f};
    gainMatrix_setOutputGains(h, gains);
    gainMatrix_setMasterGain(h, 0.5f);
    // Bit o of the mask enables output o, so 0b101 keeps outputs 0 and 2 and silences output 1.
    gainMatrix_setOutputMask(h, 0b101);
    Channels ch(3, kN);
    // 36 blocks, 576 steps, pass the default 550-step rise.
    for (int b = 0; b < 36; ++b) {
        ch.fill(0, 1.0f);
        ASSERT_EQ(host.process(ch.ptrs(), 3, kN), 0);
    }
    // Each output is input times level times its output gain times the master: 0.5 * 0.5 = 0.25
    // and 4 * 0.5 = 2. The masked output is written as 0.
    EXPECT_EQ(ch[0][kN - 1], 0.25f);
    EXPECT_EQ(ch[1][kN - 1], 0.0f);
    EXPECT_EQ(ch[2][kN - 1], 2.0f);
}

TEST(GainMatrixProcess, BadBlockLengthIsRefusedAndTouchesNothing)
{
    SingleGain g;
    gainMatrix_setLevel(g.h(), 0, 1.0f);
    gainMatrix_commit(g.h(), 0);
    const gainMatrix_source_t before = g.gm()->sourceRecords[0];
    // Frame counts other than 128, including 0, return -1 and leave both the channel and the
    // source state untouched.
    for (uint32_t n : {12u, 64u, 0u}) {
        g.ch.fill(0, 0.75f);
        EXPECT_EQ(g.host.process(g.ch.ptrs(), 1, n), -1) << n;
        for (float v : g.ch[0])
            ASSERT_EQ(v, 0.75f);
    }
    EXPECT_EQ(std::memcmp(&before, &g.gm()->sourceRecords[0], sizeof before), 0);
    // Too few engine channels for the routing.
    EXPECT_EQ(g.host.process(g.ch.ptrs(), 0, kN), -1);

    // A disabled instance succeeds without touching anything.
    ASSERT_EQ(gainMatrix_setEnabled(g.h(), 0), 0);
    EXPECT_EQ(g.host.process(g.ch.ptrs(), 1, kN), 0);
    EXPECT_EQ(g.ch[0][0], 0.75f);
    EXPECT_EQ(std::memcmp(&before, &g.gm()->sourceRecords[0], sizeof before), 0);
    // Reset restarts the committed ramp from 0 over 550 steps, so the first block follows that
    // ramp's first 16 steps.
    ASSERT_EQ(gainMatrix_fxns.run->reset(g.h()), 0);
    const std::vector<float> want = linearSteps(0.0f, 1.0f, 550);
    const std::vector<float> got = g.runSteps(1);
    for (uint32_t k = 0; k < kM; ++k)
        EXPECT_EQ(got[k], want[k]);
}

// Two inputs, three outputs: output 0 sums both, output 1 takes input 1,
// output 2 has only curve 0 in its row and is never written; source 0 rises
// to 1, source 1 stays silent.
struct TwoByThree {
    // Two sources, two inputs and three outputs.
    const gainMatrix_config_t cfg{20, 2, 2, 3, kN};
    ModuleHost host{gainMatrix_fxns, &cfg};
    void* h = host.handle();
    Channels ch{3, kN};

    bool route()
    {
        // Both tables are indexed [input][output]. Output 0 takes input 0 from source 0 and input
        // 1 from source 1, and output 1 takes input 1 from source 1. Every curve 0 entry is
        // unrouted.
        const uint8_t src[2][3] = {{0, 0, 1}, {1, 1, 0}};
        const uint8_t curve[2][3] = {{1, 0, 0}, {1, 1, 0}};
        return host.ok() && gainMatrix_setRouting(h, &src[0][0], &curve[0][0]) == 0;
    }
    void rise()
    {
        gainMatrix_setLevel(h, 0, 1.0f);
        gainMatrix_commit(h, 0);
    }
    int32_t run()
    {
        // Channel 2 is prefilled with -7, so an output the module does not write stays visible.
        ch.fill(0, 0.5f);
        ch.fill(1, 0.25f);
        ch.fill(2, -7.0f);
        return host.process(ch.ptrs(), 3, kN);
    }
};

TEST(GainMatrixProcess, RoutingDecidesWhichOutputsAreWritten)
{
    TwoByThree m;
    ASSERT_TRUE(m.route());
    void* h = m.h;
    Channels& ch = m.ch;
    auto* gm = static_cast<gainMatrix_t*>(h);
    // outputActive is set only for outputs with at least one routed entry, and output 2 has none.
    EXPECT_EQ(gm->outputActive[0], 1);
    EXPECT_EQ(gm->outputActive[1], 1);
    EXPECT_EQ(gm->outputActive[2], 0);
    m.rise();

    for (int b = 0; b < 40; ++b) {
        ASSERT_EQ(m.run(), 0);
        // Source 1 is still silent: its inputs are skipped, but an active
        // output is written all the same.
        for (uint32_t t = 0; t < kN; ++t) {
            ASSERT_EQ(ch[1][t], 0.0f);
            ASSERT_EQ(ch[2][t], -7.0f);
        }
    }
    // Input 0 at source 0's level 1 plus input 1 at source 1's level 0 gives 0.5.
    EXPECT_EQ(ch[0][kN - 1], 0.5f);

    // Invalid entries keep their routing and the call reports the failure.
    const uint8_t badSrc[2][3] = {{0, 2, 0}, {1, 1, 0}};
    // Source 2 does not exist in a two-source instance, and curve 8 is out of range.
    const uint8_t badCurve[2][3] = {{1, 1, 8}, {1, 1, 0}};
    EXPECT_EQ(gainMatrix_setRouting(h, &badSrc[0][0], &badCurve[0][0]), -1);
    // routing is indexed [output][input] and points into curves[source][curve]. Both bad entries
    // still point at curve 0 of their old sources.
    EXPECT_EQ(gm->routing[1][0], gm->curves[0][0]);
    EXPECT_EQ(gm->routing[2][0], gm->curves[1][0]);
    EXPECT_EQ(gm->outputActive[2], 0);
}

// While every source stays steady a block repeats the calls of the one
// before; a new routing must still take effect with the next block.
TEST(GainMatrixProcess, ARoutingChangedBetweenSteadyBlocksTakesEffectAtOnce)
{
    TwoByThree m;
    ASSERT_TRUE(m.route());
    m.rise();
    Channels& ch = m.ch;
    // 40 blocks bring source 0 to steady state, where each block repeats the one before.
    for (int b = 0; b < 40; ++b)
        ASSERT_EQ(m.run(), 0);
    ASSERT_EQ(ch[1][0], 0.0f);
    ASSERT_EQ(ch[2][0], -7.0f);

    // Output 1 now takes input 0, and output 2 input 1, both from source 0.
    const uint8_t newSrc[2][3] = {{0, 0, 0}, {1, 0, 0}};
    const uint8_t newCurve[2][3] = {{1, 1, 0}, {1, 0, 1}};
    // From the first block on, output 0 stays 0.5, output 1 takes input 0 at level 1 (0.5), and
    // output 2 takes input 1 (0.25).
    ASSERT_EQ(gainMatrix_setRouting(m.h, &newSrc[0][0], &newCurve[0][0]), 0);
    for (int b = 0; b < 2; ++b) {
        ASSERT_EQ(m.run(), 0);
        for (uint32_t t = 0; t < kN; ++t) {
            ASSERT_EQ(ch[0][t], 0.5f) << b;
            ASSERT_EQ(ch[1][t], 0.5f) << b;
            ASSERT_EQ(ch[2][t], 0.25f) << b;
        }
    }
}

// Chain positions as registration would set them.
class GainMatrixSpecs : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The index is set through temporaries and read back through other objects, so it is
        // shared by all objects of each spec class. configure fails when it is -1.
        CMsInSplitter().setIndex(0);
        CMsOutMixer().setIndex(1);
    }
    CMsInSplitter splitterSpec;
    CMsOutMixer mixerSpec;
    // Each host is built from its spec's own function table and create parameters.
    ModuleHost splitter{*splitterSpec.getFxns(), splitterSpec.getCreateParams()};
    ModuleHost mixer{*mixerSpec.getFxns(), mixerSpec.getCreateParams()};
    // Handles in chain order: the splitter at index 0 and the mixer at index 1.
    void* handles[2] = {splitter.handle(), mixer.handle()};
    Channels ch{6, kN};

    void configure()
    {
        ASSERT_TRUE(splitter.ok());
        ASSERT_TRUE(mixer.ok());
        ASSERT_EQ(splitterSpec.configure(handles), 0);
        ASSERT_EQ(mixerSpec.configure(handles), 0);
    }
    // One engine block: host input on 0 and 1, cleared internal channels.
    void runBlock(float left, float right, bool withMixer = true)
    {
        ch.fill(0, left);
        ch.fill(1, right);
        // Channels 2 to 5 are cleared, so they hold only what the splitter writes.
        for (uint32_t c = 2; c < 6; ++c)
            ch.fill(c, 0.0f);
        ASSERT_EQ(splitter.process(ch.ptrs(), 6, kN), 0);
        if (withMixer) {
            ASSERT_EQ(mixer.process(ch.ptrs(), 6, kN), 0);
        }
    }
};

TEST_F(GainMatrixSpecs, DescribeTwoIndependentInstances)
{
    EXPECT_EQ(splitterSpec.getFxns(), &gainMatrix_fxns);
    EXPECT_EQ(mixerSpec.getFxns(), &gainMatrix_fxns);
    EXPECT_EQ(splitterSpec.getFrameSize(), 128);
    // The specs pass no channel ranges.
    EXPECT_EQ(splitterSpec.getRangeCount(), 0);
    EXPECT_EQ(splitterSpec.getRanges(), nullptr);
    const auto* s = static_cast<const gainMatrix_config_t*>(splitterSpec.getCreateParams());
    const auto* m = static_cast<const gainMatrix_config_t*>(mixerSpec.getCreateParams());
    EXPECT_EQ(s->size, 20u);
    // The three digits are sources, inputs and outputs: 2, 2 and 6 for the splitter, 1, 4 and 2
    // for the mixer.
    EXPECT_EQ(s->sources * 100 + s->inputs * 10 + s->outputs, 226u);
    EXPECT_EQ(m->sources * 100 + m->inputs * 10 + m->outputs, 142u);
    EXPECT_NE(splitter.handle(), mixer.handle());
    EXPECT_EQ(splitterSpec.getIndex(), 0);
    EXPECT_EQ(CMsOutMixer().getIndex(), 1);

    // getCreateSpec returns a factory whose product is a new CMsInSplitter that the caller
    // deletes.
    CModuleSpec* made = splitterSpec.getCreateSpec()();
    EXPECT_NE(dynamic_cast<CMsInSplitter*>(made), nullptr);
    delete made;

    // configure reports failure as 1: for a null handle array, for missing handles, or for a mixer
    // index of -1.
    EXPECT_EQ(splitterSpec.configure(nullptr), 1);
    EXPECT_EQ(mixerSpec.configure(nullptr), 1);
    void* missing[2] = {nullptr, nullptr};
    EXPECT_EQ(splitterSpec.configure(missing), 1);
    CMsOutMixer().setIndex(-1);
    EXPECT_EQ(mixerSpec.configure(handles), 1);
}

TEST_F(GainMatrixSpecs, ConfigureSetsLawsForLaterCommits)
{
    configure();
    for (const void* h : {splitter.handle(), mixer.handle()}) {
        const auto* gm = static_cast<const gainMatrix_t*>(h);
        // configure gives every source a 40 ms exponential timed law for later commits. The commit
        // it latched was already counted as 550 steps with a pending multiplier of 1.
        for (uint32_t s = 0; s < gm->sources; ++s) {
            const gainMatrix_source_t& src = gm->sourceRecords[s];
            EXPECT_EQ(src.rampTimeMs, 40);
            EXPECT_EQ(src.shape, 1);
            EXPECT_EQ(src.timingMode, 0);
            EXPECT_EQ(src.latchRequest, 1);
            EXPECT_EQ(src.pendingCounts[0], 550);
            EXPECT_EQ(src.gains[0].pendingMultiplier, 1.0f);
        }
    }
}

TEST_F(GainMatrixSpecs, SplitterSpreadsTheInputOverSixChannels)
{
    configure();
    // The effect path at half gain tells source 0 from source 1.
    gainMatrix_setLevel(splitter.handle(), 0, 0.5f);
    gainMatrix_commit(splitter.handle(), 0);
    for (int b = 0; b < 36; ++b)
        runBlock(0.5f, -0.25f, false);
    // Channels 0, 1 and 4, 5 carry the input at source 1's gain of 1, and channels 2, 3 at source
    // 0's gain of 0.5.
    const float want[6] = {0.5f, -0.25f, 0.25f, -0.125f, 0.5f, -0.25f};
    for (uint32_t c = 0; c < 6; ++c)
        for (uint32_t t = 0; t < kN; ++t)
            ASSERT_EQ(ch[c][t], want[c]) << c;
}

TEST_F(GainMatrixSpecs, FreshChainRisesOverTheFirst4400Samples)
{
    configure();
    // Both instances follow the same 550-step, 4400-sample rise in lockstep.
    const std::vector<float> ramp = linearSteps(0.0f, 1.0f, 550);
    const float in = 0.5f;
    float last = 0.0f;
    for (uint32_t b = 0; b < 36; ++b) {
        ch.fill(0, in);
        ch.fill(1, in);
        for (uint32_t c = 2; c < 6; ++c)
            ch.fill(c, 0.0f);
        ASSERT_EQ(splitter.process(ch.ptrs(), 6, kN), 0);
        for (uint32_t t = 0; t < kN; ++t) {
            // Step index of sample t in block b: 16 steps per block, 8 samples each.
            const uint32_t step = b * kM + t / 8;
            const float g = step < 550 ? ramp[step] : 1.0f;
            // Every routed splitter output rises linearly.
            for (uint32_t c = 0; c < 6; ++c)
                ASSERT_EQ(ch[c][t], in * g) << b << " " << t;
        }
        ASSERT_EQ(mixer.process(ch.ptrs(), 6, kN), 0);
        for (uint32_t t = 0; t < kN; ++t) {
            const uint32_t step = b * kM + t / 8;
            const float g = step < 550 ? ramp[step] : 1.0f;
            // Dry and processed pairs, both under the mixer's own rise.
            const float want = ((0.0f + (in * g) * g) + (in * g) * g) * 1.0f;
            ASSERT_EQ(ch[0][t], want) << b << " " << t;
            ASSERT_EQ(ch[1][t], want);
            // The rise never decreases from one sample to the next.
            ASSERT_GE(ch[0][t], last);
            last = ch[0][t];
        }
    }
    // At the end, output 0 is both pairs at full gain, 2 * 0.5, constant over the block.
    EXPECT_EQ(ch[0][0], 2.0f * in);
    EXPECT_EQ(ch[0][0] == ch[0][kN - 1], true);
}

TEST_F(GainMatrixSpecs, FullMixSkipsTheDryPair)
{
    configure();
    for (int b = 0; b < 36; ++b)
        runBlock(0.5f, 0.5f);
    // Mix 1.0, then a volume change: the dry pair stays on exactly 0.
    gainMatrix_setPairGains(mixer.handle(), 0, 0.0f, 1.0f);
    // Pair gains 0 and 1 put the dry pair at 0 and the processed pair at 1.
    ASSERT_EQ(gainMatrix_commit(mixer.handle(), 0), 0);
    for (int b = 0; b < 15; ++b)
        runBlock(0.5f, 0.5f);
    gainMatrix_setLevel(mixer.handle(), 0, 0.5f);
    ASSERT_EQ(gainMatrix_commit(mixer.handle(), 0), 0);
    for (int b = 0; b < 15; ++b)
        runBlock(0.5f, 0.5f);
    const auto* gm = static_cast<const gainMatrix_t*>(mixer.handle());
    // Curve 2 of source 0 is still exactly 0 after the level ramp.
    EXPECT_EQ(gm->curves[0][2][0], 0.0f);

    // A skipped input cannot reach the output, not even a NaN.
    ch.fill(0, NAN);
    ch.fill(1, NAN);
    ch.fill(2, 0.5f);
    ch.fill(3, -0.5f);
    // Inputs 0 and 1 are the dry pair and 2, 3 the processed pair. The outputs are the processed
    // inputs at level 0.5.
    ASSERT_EQ(mixer.process(ch.ptrs(), 6, kN), 0);
    for (uint32_t t = 0; t < kN; ++t) {
        ASSERT_EQ(ch[0][t], 0.25f);
        ASSERT_EQ(ch[1][t], -0.25f);
    }
}

TEST(GainMatrixProcess, OutputsAreSumsStartedFromZero)
{
    // Output 0 is also an input (through the accumulator), output 1 is not
    // (summed in place); both start their sum from +0.
    const gainMatrix_config_t cfg{20, 1, 1, 2, kN};
    ModuleHost host(gainMatrix_fxns, &cfg);
    ASSERT_TRUE(host.ok());
    void* h = host.handle();
    const uint8_t src[2] = {0, 0};
    const uint8_t curve[2] = {1, 1};
    ASSERT_EQ(gainMatrix_setRouting(h, src, curve), 0);
    gainMatrix_setLevel(h, 0, 1.0f);
    gainMatrix_commit(h, 0);
    Channels ch(2, kN);
    for (int b = 0; b < 36; ++b) {
        ch.fill(0, 0.5f);
        ASSERT_EQ(host.process(ch.ptrs(), 2, kN), 0);
    }
    // -0.0 times 1 is -0.0, so only a sum started from +0 gives +0 here.
    ch.fill(0, -0.0f);
    ch[0][1] = -0.5f;
    ASSERT_EQ(host.process(ch.ptrs(), 2, kN), 0);
    for (uint32_t c = 0; c < 2; ++c) {
        EXPECT_FALSE(std::signbit(ch[c][0])) << c;
        EXPECT_EQ(ch[c][1], -0.5f);
    }
    // The master gain applies after summing: -0.5 * -2 = 1, and +0 * -2 is -0 on both outputs.
    gainMatrix_setMasterGain(h, -2.0f);
    ASSERT_EQ(host.process(ch.ptrs(), 2, kN), 0);
    EXPECT_EQ(ch[1][1], 1.0f);
    EXPECT_TRUE(std::signbit(ch[1][0]));
    EXPECT_TRUE(std::signbit(ch[0][0]));
}

// Outputs that are also inputs, routed every way round: each output is the
// in-order sum of its inputs as they were before the block, whether it is
// summed in its own channel or through its accumulator.
TEST(GainMatrixProcess, InPlaceOutputsNeverReadAnOverwrittenInput)
{
    constexpr uint32_t kIo = 3;
    // curve[input][output]: 0 = not routed, 1 = base, 2 = pair A, 3 = pair B.
    const uint8_t routings[][kIo][kIo] = {
        {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
        {{0, 0, 2}, {1, 0, 0}, {0, 3, 0}},
        {{1, 0, 2}, {3, 1, 0}, {0, 0, 1}},
        {{0, 2, 0}, {0, 1, 0}, {3, 0, 0}},
        {{2, 2, 2}, {0, 3, 0}, {0, 0, 0}},
    };
    // Each curve's gain once the ramps end: 0 for unrouted, level 1, and the pair gains 0.5 and
    // -0.25 set below.
    const float curveGain[4] = {0.0f, 1.0f, 0.5f, -0.25f};
    for (const auto& routing : routings) {
        const gainMatrix_config_t cfg{20, 1, kIo, kIo, kN};
        ModuleHost host(gainMatrix_fxns, &cfg);
        ASSERT_TRUE(host.ok());
        void* h = host.handle();
        // Every entry comes from source 0, and the flat arrays keep the [input][output] layout.
        const uint8_t src[kIo * kIo] = {};
        uint8_t curve[kIo * kIo];
        std::memcpy(curve, routing, sizeof curve);
        ASSERT_EQ(gainMatrix_setRouting(h, src, curve), 0);
        gainMatrix_setLevel(h, 0, 1.0f);
        gainMatrix_setPairGains(h, 0, 0.5f, -0.25f);
        gainMatrix_commit(h, 0);
        Channels ch(kIo, kN);
        for (int b = 0; b < 40; ++b) { // past the ramps
            for (uint32_t c = 0; c < kIo; ++c)
                ch.fill(c, 1.0f);
            ASSERT_EQ(host.process(ch.ptrs(), kIo, kN), 0);
        }
        std::vector<std::vector<float>> in(kIo, std::vector<float>(kN));
        // Distinct values per channel and sample, so reading an input that was already overwritten
        // changes the result.
        for (uint32_t c = 0; c < kIo; ++c)
            for (uint32_t t = 0; t < kN; ++t)
                ch[c][t] = in[c][t] = static_cast<float>(c + 1) + 0.01f * static_cast<float>(t);
        ASSERT_EQ(host.process(ch.ptrs(), kIo, kN), 0);
        for (uint32_t o = 0; o < kIo; ++o) {
            bool routed = false;
            for (uint32_t i = 0; i < kIo; ++i)
                routed = routed || routing[i][o] != 0;
            for (uint32_t t = 0; t < kN; ++t) {
                // Summed from +0 in input order, the order the module's sum has to match for exact
                // equality.
                float sum = 0.0f;
                for (uint32_t i = 0; i < kIo; ++i)
                    if (routing[i][o] != 0)
                        sum = sum + in[i][t] * curveGain[routing[i][o]];
                // An unrouted output keeps its own input unchanged.
                ASSERT_EQ(ch[o][t], routed ? sum : in[o][t]) << "output " << o << " sample " << t;
            }
        }
    }
}
