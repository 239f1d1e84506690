/*
 * Tests the fader that runs two copies of a module and crossfades between them. A fresh instance
 * fades in from silence, and each reset or committed change crossfades the outgoing sound into the
 * restarted or updated one. GenFaderRig builds the fader the way the engine does, and GenRef runs
 * a bare generator in lockstep with it. fadeWeights and expectMix then recompute every expected
 * output sample and compare it exactly. Other tests check the memory-record layout, how setup and
 * the run table refuse bad arguments, the frame-count and channel-range checks, and sample-rate
 * handling.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/ms_env_est.h"
#include "engine/ms_modulator.h"
#include "engine/ms_sig_gen.h"
#include "korvan_harness.h"

namespace {

// alloc and init refuse a first field of 20. The other fields do not change the record count.
const sigGen_params_t kGenParams = {16, 2, 1, 128};
// One range starting at channel 4 with two channels, so the fader's channel map is 4 and 5 and the
// tests read output there.
const buffer_range_t kGenRanges[] = {{4, 2}};
const modulator_params_t kModParams = {16, 4, 2, 128};
const envEst_params_t kEnvParams = {16, 2, 1, 128};

// The generator's fader as the engine builds and configures it.
struct GenFaderRig {
    BuiltModule module;
    SigGenFader* fader = nullptr;
    EngineChannels io;

    // A nonzero fadeLength replaces the creation fade length. 384 samples makes the fade-in span
    // exactly three 128-sample blocks. Passing 0 skips the call, because setFadeLength refuses
    // zero.
    explicit GenFaderRig(uint32_t fadeLength = 384)
    {
        EXPECT_TRUE(module.build(&SigGenFader::moduleFxns, &kGenParams, kGenRanges, 1));
        EXPECT_EQ(module.rangeStatus, 0);
        fader = module.as<SigGenFader>();
        if (fadeLength) {
            EXPECT_EQ(fader->setFadeLength(fadeLength), 0);
        }
    }
    void run()
    {
        io.fill(4, 7.0f); // overwritten, whatever was there
        io.fill(5, 7.0f);
        ASSERT_EQ(module.process(io.frame), 0);
    }
    // True only while both channels' fade states report fading, so it turns false as soon as
    // either one ends.
    bool fading() const { return fader->getFadeState(0).fading && fader->getFadeState(1).fading; }
};

// A bare generator on the same channels: the sound either instance makes.
struct GenRef {
    BuiltModule module;
    CSigGen* gen = nullptr;
    EngineChannels io;

    // Built with the rig's parameters and ranges, so after the same number of blocks it produces
    // the same samples as the generator inside the fader. A GenRef created later starts from the
    // generator's initial state.
    GenRef()
    {
        EXPECT_TRUE(module.build(&sigGenFxns, &kGenParams, kGenRanges, 1));
        gen = module.as<CSigGen>();
    }
    std::vector<float> run()
    {
        EXPECT_EQ(module.process(io.frame), 0);
        // Only channel 4 is returned. The tests compare channel 5 with channel 4 separately.
        return io.copy(4);
    }
};

// Weights of one faded block, accumulated as the fader does.
std::vector<float> fadeWeights(float& c, float increment)
{
    // Each weight is taken before the increment, and c carries across calls, so consecutive blocks
    // continue one fade. With 1/384 the first block runs from 0 to 127/384 and the second from
    // 128/384 to 255/384. The third block reaches 383/384, and c then sits at 1 because the clamp
    // keeps it from passing 1.
    std::vector<float> w(128);
    for (float& x : w) {
        x = c;
        c = c + increment;
        if (c > 1.0f)
            c = 1.0f;
    }
    return w;
}

void expectMix(const float* out, const std::vector<float>& from, const std::vector<float>& to,
               const std::vector<float>& w, int block)
{
    // Exact equality, so the fader has to form its mix as (1 - w) * from + w * to with the same
    // rounding.
    for (size_t k = 0; k < w.size(); ++k)
        ASSERT_EQ(out[k], (1.0f - w[k]) * from[k] + w[k] * to[k]) << "block " << block << " sample " << k;
}

int blocksUntilFadeEnds(GenFaderRig& rig)
{
    // Returns the 1-based number of the block after which fading() became false, or -1 if the fade
    // is still running after 20 blocks. A 384-sample fade gives 3 and a 1024-sample fade gives 8.
    for (int b = 1; b <= 20; ++b) {
        rig.run();
        if (!rig.fading())
            return b;
    }
    return -1;
}

} // namespace

TEST(Fader, BlockCountsAndSizes)
{
    struct Case {
        const module_fxns_t* fxns;
        const void* params;
        std::vector<uint32_t> moduleSizes; // after the object block
        std::vector<uint32_t> tail;        // range copy first, then the fader's last four
    };
    const Case cases[] = {
        {&SigGenFader::moduleFxns, &kGenParams,
         {8, 8, 16, 16, 16, 16, 24, 2 * sizeof(SigGenSettings) + 8, 2 * sizeof(SigGenOscState) + 8},
         {8, 1112, 24, 48, 16}},
        {&ModulatorFader::moduleFxns, &kModParams, {24, 24, 24, 24, 24, 24, 40, 24, 24},
         {24, 2152, 40, 88, 24}},
        {&EnvEstFader::moduleFxns, &kEnvParams,
         {8, 8, 16, 16, 16, 16, 520, 24, 24, 56, 56, 48, 80},
         {8, 1112, 24, 48, 16}},
    };
    for (const Case& c : cases) {
        const int32_t n = c.fxns->setup->numAlloc();
        // Each module copy has an object block plus the listed blocks.
        const int32_t perModule = static_cast<int32_t>(c.moduleSizes.size()) + 1;
        // The layout is two leading records (record 1 is the range copy), then two module groups
        // of perModule records, then four trailing fader records. For the generator, 9 listed
        // sizes give perModule 10 and n = 2 + 20 + 4 = 26.
        ASSERT_EQ(n, 2 + 2 * perModule + 4);
        // Every record starts with sentinel contents, so the size and space checks pass only for
        // records that alloc actually filled.
        std::vector<mem_rec_t> recs(static_cast<size_t>(n), mem_rec_t{99, 0, 0, 0, nullptr});
        ASSERT_EQ(c.fxns->setup->alloc(c.params, recs.data()), n);
        EXPECT_EQ(recs[1].size, c.tail[0]);
        for (int32_t m = 0; m < 2; ++m) {
            // Group m starts at record 2 + m * perModule. Its first record is the object block,
            // which is not size-checked, so the listed sizes start one record later.
            const size_t first = 2 + static_cast<size_t>(m * perModule);
            for (size_t b = 0; b < c.moduleSizes.size(); ++b)
                EXPECT_EQ(recs[first + 1 + b].size, c.moduleSizes[b]) << "module " << m << " block " << b;
        }
        // t from 1 to 4 addresses the last four records, n - 4 through n - 1.
        for (size_t t = 1; t < 5; ++t)
            EXPECT_EQ(recs[static_cast<size_t>(n) - 5 + t].size, c.tail[t]) << t;
        for (const mem_rec_t& rec : recs) {
            EXPECT_GT(rec.size, 0u);
            EXPECT_LE(rec.size, 10240u);
            EXPECT_EQ(rec.space, 17);
        }
        EXPECT_EQ(recs[static_cast<size_t>(n) - 3].alignment, 8u); // ioBuffers
    }
    EXPECT_EQ(SigGenFader::moduleFxns.setup->numAlloc(), 26);
    EXPECT_EQ(ModulatorFader::moduleFxns.setup->numAlloc(), 26);
    EXPECT_EQ(EnvEstFader::moduleFxns.setup->numAlloc(), 34);
}

TEST(Fader, SetupRejectsBadArgumentsAndCountIgnoresTheRecord)
{
    const module_setup_fxns_t* setup = SigGenFader::moduleFxns.setup;
    const int32_t n = setup->numAlloc();
    std::vector<mem_rec_t> recs(64);
    // One channel with tiny sizes and eight channels report the same n, so the count depends only
    // on a valid first field.
    for (const sigGen_params_t p : {sigGen_params_t{16, 1, 1, 1}, sigGen_params_t{16, 8, 4, 64}})
        EXPECT_EQ(setup->alloc(&p, recs.data()), n);
    const sigGen_params_t wrongSize = {20, 2, 1, 128};
    EXPECT_EQ(setup->alloc(&wrongSize, recs.data()), -1);
    EXPECT_EQ(setup->alloc(nullptr, recs.data()), -1);
    EXPECT_EQ(setup->alloc(&kGenParams, nullptr), -1);

    // A non-null handle, so each init call below fails on exactly one bad argument.
    int dummy = 0;
    EXPECT_EQ(setup->init(nullptr, recs.data(), &kGenParams), -1);
    EXPECT_EQ(setup->init(&dummy, nullptr, &kGenParams), -1);
    EXPECT_EQ(setup->init(&dummy, recs.data(), nullptr), -1);
    EXPECT_EQ(setup->init(&dummy, recs.data(), &wrongSize), -1);
    // Records without memory make the walk abort instead of building anywhere.
    ASSERT_EQ(setup->alloc(&kGenParams, recs.data()), n);
    EXPECT_EQ(setup->init(&dummy, recs.data(), &kGenParams), -1);
}

TEST(Fader, RunTableRefusesANullHandle)
{
    // The null checks go through korvanRunFxns, the run table shared with the bare generator, so
    // they cover both.
    const module_run_fxns_t* run = SigGenFader::moduleFxns.run;
    EngineChannels io;
    EXPECT_EQ(run->process(nullptr, &io.frame), -1);
    EXPECT_EQ(run->reset(nullptr), -1);
    EXPECT_EQ(run->setChannelRanges(nullptr, kGenRanges, 1), -1);
    EXPECT_EQ(run->setSampleRate(nullptr, 8), -1);
    EXPECT_EQ(run->setEnabled(nullptr, 1), -1);
    EXPECT_EQ(run, &korvanRunFxns);
    EXPECT_EQ(sigGenFxns.run, &korvanRunFxns);
}

TEST(Fader, FadesInAfterCreationThenRestartsWithTheDefaultLength)
{
    // before is created with the rig, so its output tracks the fader's current module block for
    // block.
    GenFaderRig rig;
    GenRef before;
    const std::vector<float> silence(128, 0.0f);
    const float* out = rig.io.channel(4);

    // 384 samples from silence to the generator.
    float c = 0.0f;
    // Blocks 0 to 2 carry the 384-sample fade-in. fading() is still true after blocks 0 and 1 and
    // false after block 2, and blocks 3 and 4 have weight 1.
    for (int b = 0; b < 5; ++b) {
        rig.run();
        const std::vector<float> ref = before.run();
        if (b < 3) {
            expectMix(out, silence, ref, fadeWeights(c, 1.0f / 384.0f), b);
            EXPECT_EQ(rig.fading(), b < 2);
        } else {
            expectMix(out, silence, ref, std::vector<float>(128, 1.0f), b);
        }
        // Both mapped channels carry identical output on every block.
        EXPECT_EQ(0, std::memcmp(rig.io.channel(4), rig.io.channel(5), 128 * sizeof(float)));
    }
    EXPECT_EQ(rig.fader->getFadeState(0).position, 1.0f);

    // A later reset: the running sound crossfades into the restarted one over
    // 1024 samples, and the default length stays in force.
    ASSERT_EQ(rig.module.reset(), 0);
    // Created after the reset, so it sounds like a freshly restarted generator. Meanwhile before
    // keeps the continuing sound the fader crosses away from.
    GenRef after;
    c = 0.0f;
    // 1024 samples is eight blocks. Blocks 0 to 7 follow the ramp, fading() ends after block 7,
    // and block 8 has weight 1.
    for (int b = 0; b < 9; ++b) {
        rig.run();
        const std::vector<float> old = before.run();
        const std::vector<float> fresh = after.run();
        expectMix(out, old, fresh, b < 8 ? fadeWeights(c, 1.0f / 1024.0f) : std::vector<float>(128, 1.0f), b);
        EXPECT_EQ(rig.fading(), b < 7) << b;
    }

    rig.fader->beginChange();
    rig.fader->getModule()->setFrequency(2000.0f);
    rig.fader->commitChange();
    // A committed change fades over 1024 samples as well, so the reset replaced the 384 set at
    // construction.
    EXPECT_EQ(blocksUntilFadeEnds(rig), 8);
}

TEST(Fader, ChangeDuringAFadeWaitsAndStartsASecondFade)
{
    GenFaderRig rig;
    GenRef oldSound;
    // newSound runs in lockstep with oldSound from the start, so its phase matches the module the
    // fader switches to. It gets the new frequency only when the second fade begins.
    GenRef newSound;
    const std::vector<float> silence(128, 0.0f);
    const float* out = rig.io.channel(4);
    float c = 0.0f;

    rig.run();
    expectMix(out, silence, oldSound.run(), fadeWeights(c, 1.0f / 384.0f), 0);
    newSound.run();

    // One block into the fade: held until the fade has ended.
    rig.fader->beginChange();
    // The change is held for channel 0 rather than applied inside the running fade.
    EXPECT_TRUE(rig.fader->getModule()->isHeld(0));
    EXPECT_EQ(rig.fader->getModule()->setFrequency(2000.0f), 0);
    rig.fader->commitChange();

    // Blocks 1 and 2 finish the fade-in toward the unchanged sound, with retrigger marking the
    // held change.
    for (int b = 1; b < 3; ++b) {
        rig.run();
        expectMix(out, silence, oldSound.run(), fadeWeights(c, 1.0f / 384.0f), b);
        newSound.run();
        EXPECT_EQ(rig.fader->getFadeState(0).retrigger, 1);
    }
    EXPECT_FALSE(rig.fading());
    // pending stays set after the fade ends, so the next process call starts the fade that applies
    // the held change.
    EXPECT_EQ(rig.fader->getFadeState(0).pending, 1);

    // The fourth block starts a second fade, to the newest settings.
    newSound.gen->setFrequency(2000.0f);
    c = 0.0f;
    // Blocks 3 to 5 crossfade over 384 samples from the unchanged sound to the changed one. Block
    // 6 is wholly the new sound.
    for (int b = 3; b < 7; ++b) {
        rig.run();
        const std::vector<float> from = oldSound.run();
        const std::vector<float> to = newSound.run();
        expectMix(out, from, to, b < 6 ? fadeWeights(c, 1.0f / 384.0f) : std::vector<float>(128, 1.0f), b);
        EXPECT_EQ(rig.fading(), b < 5) << b;
    }
}

TEST(Fader, FadeLengthZeroIsRefused)
{
    GenFaderRig rig;
    // The refused length leaves the increment at 1/384, and the fade-in still ends after three
    // blocks.
    EXPECT_EQ(rig.fader->setFadeLength(0), -1);
    EXPECT_EQ(rig.fader->getFadeState(0).increment, 1.0f / 384.0f);
    EXPECT_EQ(blocksUntilFadeEnds(rig), 3);
}

TEST(Fader, WrongFrameCountTouchesNothing)
{
    GenFaderRig rig;
    // Distinct values per channel and sample make any write visible.
    for (uint32_t c = 0; c < 6; ++c)
        for (uint32_t k = 0; k < 128; ++k)
            rig.io.channel(c)[k] = static_cast<float>(c * 1000 + k);
    const std::vector<float> before = rig.io.samples;
    // 64 frames is not the 128 the module was built for. process still returns 0, but it writes
    // nothing and leaves the pending fade-in unconsumed.
    rig.io.frame.frames = 64;
    EXPECT_EQ(rig.module.process(rig.io.frame), 0);
    EXPECT_EQ(rig.io.samples, before);
    EXPECT_EQ(rig.fader->getFadeState(0).pending, 1); // nothing consumed
    EXPECT_EQ(rig.fader->getFadeState(0).fading, 0);
}

TEST(Fader, ChannelRangesAndSampleRate)
{
    GenFaderRig rig;
    ASSERT_EQ(rig.fader->getChannelMap()[0], 4u);
    ASSERT_EQ(rig.fader->getChannelMap()[1], 5u);
    // Two channels are mapped, so a single range must span exactly 2. {0, 3} sums to 3, and two
    // separate ranges are refused too.
    const buffer_range_t wrongSum[] = {{0, 3}};
    const buffer_range_t two[] = {{0, 1}, {1, 1}};
    EXPECT_EQ(rig.fader->setChannelRanges(kGenRanges, 0), -1);
    EXPECT_EQ(rig.fader->setChannelRanges(nullptr, 1), -1);
    EXPECT_EQ(rig.fader->setChannelRanges(two, 2), -1);
    EXPECT_EQ(rig.fader->setChannelRanges(wrongSum, 1), -1);
    EXPECT_EQ(rig.fader->getChannelMap()[0], 4u); // not updated on failure
    const buffer_range_t moved[] = {{0, 2}};
    EXPECT_EQ(rig.fader->setChannelRanges(moved, 1), 0);
    EXPECT_EQ(rig.fader->getChannelMap()[0], 0u);
    EXPECT_EQ(rig.fader->getChannelMap()[1], 1u);

    // Code 16 is refused and the rate stays at 44100 Hz. Code 9 sets 48000 Hz on both the current
    // and the outgoing module.
    EXPECT_EQ(rig.fader->setSampleRate(16), -1);
    EXPECT_EQ(rig.fader->getModule()->getSampleRate(), 44100.0f);
    EXPECT_EQ(rig.fader->setSampleRate(9), 0);
    EXPECT_EQ(rig.fader->getModule()->getSampleRate(), 48000.0f);
    EXPECT_EQ(rig.fader->getOutgoing()->getSampleRate(), 48000.0f);
    EXPECT_EQ(rig.fader->getSampleRateCode(), 9u);
    // Reset returns the modules to 44100 Hz.
    EXPECT_EQ(rig.module.reset(), 0);
    EXPECT_EQ(rig.fader->getModule()->getSampleRate(), 44100.0f);
}
