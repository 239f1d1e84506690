#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/ms_modulator.h"
#include "korvan_harness.h"

namespace {

const modulator_params_t kParams = {16, 4, 2, 128};
const buffer_range_t kRanges[] = {{2, 2}, {4, 2}};

struct ModRig {
    BuiltModule module;
    ModulatorFader* fader = nullptr;
    EngineChannels io;

    explicit ModRig(const buffer_range_t* ranges = kRanges, uint32_t count = 2)
    {
        EXPECT_TRUE(module.build(&ModulatorFader::moduleFxns, &kParams, ranges, count));
        fader = module.as<ModulatorFader>();
        EXPECT_EQ(fader->setFadeLength(128), 0);
    }
    // Channel 2 a constant 0.5, channel 3 silent, channels 4 and 5 a sine.
    void feed(int block)
    {
        io.fill(2, 0.5f);
        io.fill(3, 0.0f);
        for (uint32_t k = 0; k < 128; ++k) {
            const float m = std::sin(0.05f * static_cast<float>(block * 128 + static_cast<int>(k)));
            io.channel(4)[k] = m;
            io.channel(5)[k] = m;
        }
    }
};

} // namespace

TEST(Modulator, ChannelLayoutFromTheRanges)
{
    ModRig rig;
    EXPECT_EQ(rig.module.rangeStatus, 0);
    const CModulator* mod = rig.fader->getModule();
    EXPECT_TRUE(mod->isReady());
    EXPECT_EQ(mod->getAudioChannels(), 2u);
    EXPECT_EQ(mod->getSecondRangeOffset(), 2u);
    const uint32_t expected[] = {2, 3, 4, 5};
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(mod->getChannelIndex()[i], expected[i]);
        EXPECT_EQ(rig.fader->getChannelMap()[i], expected[i]);
    }
}

TEST(Modulator, RejectsBadRanges)
{
    const buffer_range_t three[] = {{2, 2}, {4, 1}, {5, 1}};
    const buffer_range_t short2[] = {{2, 2}, {4, 1}};
    const buffer_range_t unequal[] = {{2, 3}, {5, 1}};
    struct Case {
        const buffer_range_t* ranges;
        uint32_t count;
    };
    for (const Case& c : {Case{three, 3}, Case{short2, 2}, Case{unequal, 2}, Case{kRanges, 1}}) {
        ModRig rig(c.ranges, c.count);
        EXPECT_EQ(rig.module.rangeStatus, -1);
        EXPECT_FALSE(rig.fader->getModule()->isReady());
        // Unconnected: the chain's channels pass untouched.
        rig.feed(0);
        const std::vector<float> before = rig.io.samples;
        EXPECT_EQ(rig.module.process(rig.io.frame), 0);
        EXPECT_EQ(rig.io.samples, before);
    }
}

TEST(Modulator, FadesInLinearlyOverTheFirstBlockThenMultiplies)
{
    ModRig rig;
    rig.feed(0);
    const std::vector<float> m = rig.io.copy(4);
    ASSERT_EQ(rig.module.process(rig.io.frame), 0);
    for (uint32_t k = 0; k < 128; ++k) {
        const float c = static_cast<float>(k) / 128.0f;
        ASSERT_EQ(rig.io.channel(2)[k], c * ((1.0f * 0.5f) * m[k])) << k;
        ASSERT_EQ(std::fabs(rig.io.channel(3)[k]), 0.0f) << k;
        // Only read by the module, but crossfaded too: it ramps up from silence.
        ASSERT_EQ(rig.io.channel(4)[k], c * m[k]) << k;
        ASSERT_EQ(rig.io.channel(5)[k], c * m[k]) << k;
    }
    EXPECT_EQ(rig.fader->getModule()->getGain(0), 1.0f);

    for (int b = 1; b < 3; ++b) {
        rig.feed(b);
        const std::vector<float> mb = rig.io.copy(4);
        ASSERT_EQ(rig.module.process(rig.io.frame), 0);
        for (uint32_t k = 0; k < 128; ++k) {
            ASSERT_EQ(rig.io.channel(2)[k], 0.5f * mb[k]) << k;
            ASSERT_EQ(rig.io.channel(3)[k], 0.0f);
            ASSERT_EQ(rig.io.channel(4)[k], mb[k]); // left alone outside fades
        }
    }

    // After a later reset both instances hold gain 1: the restart fade is inaudible.
    ASSERT_EQ(rig.module.reset(), 0);
    for (int b = 3; b < 12; ++b) {
        rig.feed(b);
        const std::vector<float> mb = rig.io.copy(4);
        ASSERT_EQ(rig.module.process(rig.io.frame), 0);
        for (uint32_t k = 0; k < 128; ++k)
            ASSERT_NEAR(rig.io.channel(2)[k], 0.5f * mb[k], 1e-7f) << b << " " << k;
    }
}

TEST(Modulator, BareModuleProcessChecksAndSampleRate)
{
    ModRig rig;
    CModulator* mod = rig.fader->getModule();
    rig.feed(0);
    const std::vector<float> before = rig.io.samples;
    rig.io.frame.frames = 64;
    EXPECT_EQ(mod->process(rig.io.frame), -1);
    EXPECT_EQ(rig.io.samples, before);

    // The module on its own works in place, gain first.
    rig.io.frame.frames = 128;
    EXPECT_EQ(mod->process(rig.io.frame), 0);
    for (uint32_t k = 0; k < 128; ++k) {
        ASSERT_EQ(rig.io.channel(2)[k], (1.0f * 0.5f) * before[4 * 128 + k]);
        ASSERT_EQ(rig.io.channel(4)[k], before[4 * 128 + k]);
    }

    EXPECT_EQ(mod->setSampleRate(16), -1);
    EXPECT_FALSE(mod->isDirty(0));
    EXPECT_EQ(mod->setSampleRate(9), 0);
    EXPECT_TRUE(mod->isDirty(0));
    EXPECT_EQ(mod->holdChannel(7), -1);
    EXPECT_EQ(mod->holdChannel(3), 0);
    EXPECT_TRUE(mod->isHeld(1));
}
