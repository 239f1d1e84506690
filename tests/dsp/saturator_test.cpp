#include "dsp/saturator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "dsp/plain_module_host.h"
#include "dsp/sig_gen.h"
#include "engine/ms_saturator.h"

using plain_test::Channels;
using plain_test::ModuleHost;

namespace {

constexpr uint32_t kN = 128;

struct Saturator {
    saturator_config_t cfg{24, 2, 1, kN, 0.0f, 36.0f};
    ModuleHost host{saturator_fxns, &cfg, {{2, 2}}};
    Channels ch{6, kN};

    void* h() { return host.handle(); }
    saturator_t* sat() { return static_cast<saturator_t*>(host.handle()); }
    SatChannel& chan(uint32_t c) { return sat()->channels[c]; }

    // One block with the same input on channels 2 and 3.
    void block(const std::vector<float>& in)
    {
        for (uint32_t c = 0; c < 6; ++c)
            for (uint32_t k = 0; k < kN; ++k)
                ch[c][k] = c == 2 || c == 3 ? in[k] : 9.0f;
        ASSERT_EQ(host.process(ch.ptrs(), 6, kN), 0);
        for (uint32_t c : {0u, 1u, 4u, 5u})
            ASSERT_EQ(ch[c][0], 9.0f);
    }
    void blocks(uint32_t count, float value)
    {
        for (uint32_t b = 0; b < count; ++b)
            block(std::vector<float>(kN, value));
    }
};

std::vector<float> sineBlock(uint32_t b, float amp, float hz)
{
    std::vector<float> v(kN);
    for (uint32_t k = 0; k < kN; ++k)
        v[k] = amp * std::sin(2.0f * 3.1415927f * hz * static_cast<float>(b * kN + k) / 44100.0f);
    return v;
}

float sgnRef(float x)
{
    return x < 0.0f ? -1.0f : 1.0f;
}

float clampRef(float x, float lo, float hi)
{
    return std::fmin(std::fmax(x, lo), hi);
}

// The shapes as written down, on one block: x input, h previous input, s the
// previous oscillator output, p the shape parameter, level the channel level.
float shapeRef(int32_t shape, const std::vector<float>& x, const std::vector<float>& h,
               const std::vector<float>& s, uint32_t k, float p, float level)
{
    const float N = static_cast<float>(kN);
    auto at = [&](int32_t i) { return i >= 0 ? x[i] : h[kN + i]; };
    const float v = x[k];
    switch (shape) {
    case 0: return 0.4f * 0.63661975f * std::atan(p * v);
    case 1: return 0.35f * sgnRef(v) * (1.0f - std::exp(-0.75f * std::fabs(p * v)));
    case 2: return 0.35f * sgnRef(v) * (1.0f - std::exp(-0.03f * (p * v) * (p * v)));
    case 3: return 0.35f * clampRef(p * v, -1.0f, 1.0f);
    case 4: return 0.75f * sgnRef(v) * std::exp(-0.1f * (std::fabs(p * v) - 8.0f) * (std::fabs(p * v) - 8.0f));
    case 5: return 0.75f * std::sin(clampRef(p * v, -3.1415927f, 3.1415927f));
    case 6:
    case 7: {
        const float D = (N - 1.0f) * 0.5f;
        const float t = static_cast<float>(k);
        const float u = (t - D) / D;
        float w = std::exp(-0.5f * u * (t - D));
        float m = w * u;
        if (shape == 7) {
            m = -m;
            w = 1.0f - w;
        }
        const float r = std::fmax(0.0f, (p - w) * m + t);
        const int32_t i0 = std::min(static_cast<int32_t>(std::floor(r)), static_cast<int32_t>(kN) - 1);
        const int32_t i1 = std::min(i0 + 1, static_cast<int32_t>(kN) - 1);
        return x[i1] + (x[i1] - x[i0]) * (r - static_cast<float>(i1));
    }
    case 8: return v * (1.0f + 0.5f * s[k]);
    case 9: return v * (1.0f + 0.5f * clampRef(4.0f * s[k], -1.0f, 1.0f));
    case 10:
    case 11: {
        const float c = shape == 10 ? s[k] : clampRef(4.0f * s[k], -1.0f, 1.0f);
        const float r = static_cast<float>(k) - (c + 1.1f) * 20.0f;
        const int32_t i = static_cast<int32_t>(std::floor(r));
        const int32_t j = std::min(i + 1, static_cast<int32_t>(kN) - 1);
        return at(j) + (at(j) - at(i)) * (r - static_cast<float>(j));
    }
    case 12: {
        const float q = clampRef(p * v, -1.0f, 1.0f);
        float step = 1.0f / 8.0f;
        for (float th = 0.75f / (2.0f * 3.1415927f); level < th && step > 1.0f / 2048.0f; th *= 0.5f)
            step *= 0.5f;
        return 0.7f * sgnRef(q) * (std::floor(std::fabs(q) / step) * step);
    }
    default: return v;
    }
}

} // namespace

TEST(SaturatorSetup, BlocksAndInstanceConstants)
{
    const int32_t genBlocks = sigGenFxns.setup->numAlloc();
    EXPECT_EQ(genBlocks, 10);
    EXPECT_EQ(saturator_fxns.setup->numAlloc(), 18);
    const saturator_config_t cfg{24, 2, 1, kN, 0.0f, 36.0f};
    std::vector<mem_rec_t> recs(18);
    ASSERT_EQ(saturator_fxns.setup->alloc(&cfg, recs.data()), 18);
    const uint32_t sizes[8] = {0, 8, 8, 168, 1040, 1056, 1056, 8};
    const uint32_t aligns[8] = {8, 4, 8, 8, 16, 4, 4, 8};
    for (uint32_t r = 0; r < 18; ++r) {
        EXPECT_GT(recs[r].size, 0u);
        EXPECT_LE(recs[r].size, 10240u);
        EXPECT_EQ(recs[r].space, 17);
        if (r < 8) {
            EXPECT_EQ(recs[r].alignment, aligns[r]) << r;
            if (sizes[r]) {
                EXPECT_EQ(recs[r].size, sizes[r]) << r;
            }
        }
    }
    const saturator_config_t bad{16, 2, 1, kN, 0.0f, 36.0f};
    EXPECT_EQ(saturator_fxns.setup->alloc(&bad, recs.data()), -1);
    EXPECT_EQ(saturator_fxns.setup->alloc(nullptr, recs.data()), -1);
    EXPECT_EQ(saturator_fxns.setup->init(nullptr, recs.data(), &cfg), -1);
    EXPECT_EQ(saturator_fxns.run->process(nullptr, nullptr), -1);

    Saturator s;
    ASSERT_TRUE(s.host.ok());
    EXPECT_EQ(s.host.rangeStatus(), 0);
    saturator_t* sat = s.sat();
    EXPECT_EQ(sat->ready, 1);
    EXPECT_EQ(sat->channelIndex[1], 3u);
    EXPECT_EQ(sat->invN, 1.0f / 128.0f);
    EXPECT_EQ(sat->fadeStep, 1.0f / 1024.0f);
    EXPECT_EQ(sat->slewUp, std::pow(10.0f, 0.025f));
    EXPECT_EQ(sat->slewDown, std::pow(10.0f, -0.025f));
    EXPECT_EQ(sat->minGain, 1.0f);
    EXPECT_NEAR(sat->maxGain, 63.0957f, 1e-4f);
    // Drive minGain -> 400 Hz, maxGain -> 10000 Hz.
    EXPECT_NEAR(sat->oscSlope * sat->minGain + sat->oscOffset, 400.0f, 0.01f);
    EXPECT_NEAR(sat->oscSlope * sat->maxGain + sat->oscOffset, 10000.0f, 0.01f);
    EXPECT_EQ(sat->oscFrame.frames, kN);
    EXPECT_EQ(sat->oscFrame.channelCount, 2u);
    for (uint32_t c = 0; c < 2; ++c) {
        const SatChannel& ch = s.chan(c);
        EXPECT_EQ(ch.shape, 13);
        EXPECT_EQ(ch.oldShape, 13);
        EXPECT_EQ(ch.drive, 1.0f);
        EXPECT_EQ(ch.driveTarget, 1.0f);
        EXPECT_EQ(ch.fade, 1.0f);
        EXPECT_EQ(ch.pending, 1);
        EXPECT_EQ(ch.retune, 1);
        EXPECT_EQ(ch.fadeRequest, 0);
        EXPECT_EQ(sat->gen->getSettings(c).waveform, Sine);
    }

    // No drive range: nothing to map the drive onto.
    const saturator_config_t flat{24, 2, 1, kN, 6.0f, 6.0f};
    ModuleHost none(saturator_fxns, &flat, {{2, 2}});
    EXPECT_FALSE(none.ok());
}

TEST(SaturatorSetup, RangesRateAndEnable)
{
    Saturator s;
    void* h = s.h();
    const buffer_range_t two[] = {{2, 1}, {3, 1}};
    const buffer_range_t wide[] = {{2, 3}};
    EXPECT_EQ(saturator_fxns.run->setChannelRanges(h, two, 2), -1);
    EXPECT_EQ(saturator_fxns.run->setChannelRanges(h, wide, 1), -1);
    EXPECT_EQ(saturator_fxns.run->setSampleRate(h, 9), 0);
    EXPECT_EQ(s.sat()->sampleRate, 48000u);
    EXPECT_EQ(s.sat()->gen->getSampleRate(), 48000.0f);
    EXPECT_EQ(saturator_fxns.run->setSampleRate(h, 16), -1);
    EXPECT_EQ(s.sat()->sampleRate, 44100u);
    EXPECT_EQ(s.sat()->gen->getSampleRate(), 48000.0f);
    EXPECT_EQ(saturator_fxns.run->setEnabled(h, 3), -1);

    // Not ready: nothing is touched and nothing fails.
    EXPECT_EQ(saturator_fxns.run->setEnabled(h, 0), 0);
    s.ch.fill(2, 0.5f);
    EXPECT_EQ(s.host.process(s.ch.ptrs(), 6, kN), 0);
    EXPECT_EQ(s.ch[2][0], 0.5f);
    EXPECT_EQ(s.chan(0).pending, 1);
    EXPECT_EQ(saturator_fxns.run->setEnabled(h, 1), 0);
    // A frame of another length is refused and touches nothing.
    EXPECT_EQ(s.host.process(s.ch.ptrs(), 6, 64), -1);
    EXPECT_EQ(s.ch[2][0], 0.5f);
    EXPECT_EQ(s.chan(0).pending, 1);
    EXPECT_EQ(s.sat()->levels[0], 0.0f);
}

TEST(SaturatorSetters, DriveAndShapeLimits)
{
    Saturator s;
    void* h = s.h();
    EXPECT_EQ(saturator_setDrive(h, 300), 0);
    EXPECT_EQ(s.chan(0).driveTarget, std::pow(10.0f, 1.5f));
    s.chan(0).pending = 0;
    EXPECT_EQ(saturator_setDrive(h, 481), -1);
    EXPECT_EQ(s.chan(0).driveTarget, std::pow(10.0f, 1.5f));
    EXPECT_EQ(s.chan(0).pending, 0);
    EXPECT_EQ(saturator_setDrive(h, 480), 0);
    EXPECT_EQ(saturator_setDrive(h, 0), 0);
    EXPECT_EQ(s.chan(0).driveTarget, 1.0f);
    EXPECT_EQ(s.chan(1).driveTarget, 1.0f);

    EXPECT_EQ(saturator_setChannelDrive(h, 3, 200), 0);
    EXPECT_EQ(s.chan(0).driveTarget, 1.0f);
    EXPECT_EQ(s.chan(1).driveTarget, std::pow(10.0f, 1.0f));
    EXPECT_EQ(saturator_setChannelDrive(h, 4, 200), -1);
    EXPECT_EQ(saturator_setChannelDrive(h, 2, 481), -1);
    EXPECT_EQ(s.chan(0).driveTarget, 1.0f);

    const SatChannel before = s.chan(0);
    EXPECT_EQ(saturator_setShape(h, 14), -1);
    EXPECT_EQ(saturator_setShape(h, -1), -1);
    EXPECT_EQ(std::memcmp(&before, &s.chan(0), sizeof before), 0);
    EXPECT_EQ(saturator_setDrive(nullptr, 0), -1);
    EXPECT_EQ(saturator_setShape(nullptr, 3), -1);

    float slope = 0, offset = 0;
    ASSERT_EQ(saturator_shapeRange(h, 3, &slope, &offset), 0);
    EXPECT_NEAR(slope, 0.4931542f, 1e-6f);
    EXPECT_NEAR(offset, 0.5068455f, 1e-6f);
    ASSERT_EQ(saturator_shapeRange(h, 13, &slope, &offset), 0);
    EXPECT_EQ(slope, 1.0f);
    EXPECT_EQ(offset, 0.0f);
    // Every shape maps drive minGain to lo and maxGain to hi.
    const float bounds[14][2] = {
        {1, 31.622776f}, {1.9952623f, 63.095734f}, {3.9810717f, 251.18864f}, {1, 31.622776f},
        {12.589254f, 63.095734f}, {1, 31.622776f}, {10, 200}, {10, 300}, {400, 10000},
        {400, 10000}, {400, 10000}, {400, 10000}, {1, 1.9952623f}, {1, 63.095734f},
    };
    for (int32_t shape = 0; shape < 14; ++shape) {
        ASSERT_EQ(saturator_shapeRange(h, shape, &slope, &offset), 0);
        EXPECT_NEAR(slope * 1.0f + offset, bounds[shape][0], bounds[shape][0] * 1e-5f) << shape;
        EXPECT_NEAR(slope * s.sat()->maxGain + offset, bounds[shape][1], bounds[shape][1] * 1e-5f)
            << shape;
    }
}

TEST(SaturatorProcess, DriveSlewsHalfADecibelPerBlock)
{
    Saturator s;
    saturator_setDrive(s.h(), 300);
    const float target = std::pow(10.0f, 1.5f);
    float want = 1.0f;
    uint32_t blocks = 0;
    while (want != target) {
        const float up = want * s.sat()->slewUp;
        want = up < target ? up : target;
        s.blocks(1, 0.0f);
        ASSERT_EQ(s.chan(0).drive, want) << blocks;
        ASSERT_EQ(s.chan(1).drive, want);
        ++blocks;
    }
    // 30 dB at 0.5 dB a block, give or take the rounding of the last step.
    EXPECT_NEAR(blocks, 60u, 1u);
    saturator_setDrive(s.h(), 0);
    for (blocks = 0; s.chan(0).drive != 1.0f && blocks < 100; ++blocks)
        s.blocks(1, 0.0f);
    EXPECT_NEAR(blocks, 60u, 1u);
    EXPECT_EQ(s.chan(0).drive, 1.0f);
}

TEST(SaturatorProcess, ConfiguredChainClipsAtPointThreeFive)
{
    CMsSaturator spec;
    EXPECT_EQ(spec.configure(nullptr), 1);
    EXPECT_EQ(spec.getRangeCount(), 1);
    EXPECT_EQ(spec.getRanges()[0].first, 2u);
    EXPECT_EQ(spec.getRanges()[0].count, 2u);
    const auto* cfg = static_cast<const saturator_config_t*>(spec.getCreateParams());
    EXPECT_EQ(cfg->size, 24u);
    EXPECT_EQ(cfg->minDriveDb, 0.0f);
    EXPECT_EQ(cfg->maxDriveDb, 36.0f);

    Saturator s;
    void* handles[5] = {nullptr, nullptr, nullptr, nullptr, s.h()};
    spec.setIndex(4);
    ASSERT_EQ(spec.configure(handles), 0);
    EXPECT_EQ(s.chan(0).shape, 3);
    EXPECT_EQ(s.chan(0).oldShape, 13);
    EXPECT_EQ(s.chan(1).driveTarget, std::pow(10.0f, 1.5f));

    s.blocks(64, 0.0f);
    const SatChannel& ch = s.chan(0);
    const float p = ch.slopeLatched * ch.drive + ch.offsetLatched;
    EXPECT_NEAR(p, 16.10175f, 1e-4f);
    // The generator runs at the drive's frequency, unused by HardClip.
    EXPECT_NEAR(s.sat()->gen->getSettings(0).frequency, 5135.0f, 1.0f);

    std::vector<float> in(kN);
    for (uint32_t k = 0; k < kN; ++k)
        in[k] = -0.2f + 0.4f * static_cast<float>(k) / 127.0f;
    in[0] = 0.05f;
    in[1] = -0.05f;
    s.block(in);
    EXPECT_NEAR(s.ch[2][0], 0.2817f, 1e-4f);
    EXPECT_NEAR(s.ch[2][1], -0.2817f, 1e-4f);
    for (uint32_t k = 2; k < kN; ++k) {
        if (std::fabs(in[k]) > 0.0621f) {
            ASSERT_EQ(s.ch[2][k], in[k] > 0 ? 0.35f : -0.35f) << in[k];
        } else {
            ASSERT_LT(std::fabs(s.ch[2][k]), 0.35f);
        }
        ASSERT_EQ(s.ch[3][k], s.ch[2][k]);
    }
}

TEST(SaturatorProcess, AShapeSetBeforeTheFirstBlockTakesEffectAtOnce)
{
    // Nothing has sounded through the reset shape, so there is nothing to fade from.
    Saturator s;
    saturator_setShape(s.h(), 3);
    std::vector<float> in(kN, 0.5f);
    s.block(in);
    EXPECT_EQ(s.chan(0).fadeLatched, 0);
    const float clip = 0.35f * clampRef((s.chan(0).slopeLatched * s.chan(0).drive + s.chan(0).offsetLatched) * 0.5f, -1, 1);
    for (uint32_t k = 0; k < kN; ++k)
        ASSERT_EQ(s.ch[2][k], clip) << k;
}

TEST(SaturatorProcess, ShapeChangeCrossfadesOverEightBlocks)
{
    Saturator s;
    std::vector<float> in(kN, 0.5f);
    s.block(in);
    saturator_setShape(s.h(), 3);
    s.block(in);
    // Bypass fades into HardClip: the first sample is all old shape.
    EXPECT_EQ(s.ch[2][0], 0.5f);
    EXPECT_EQ(s.chan(0).fadeLatched, 1);
    EXPECT_EQ(s.chan(0).fade, 128.0f / 1024.0f);
    const float clip = 0.35f * clampRef((s.chan(0).slopeLatched * s.chan(0).drive + s.chan(0).offsetLatched) * 0.5f, -1, 1);
    const float f = 127.0f / 1024.0f;
    EXPECT_EQ(s.ch[2][127], f * clip + (1.0f - f) * 0.5f);
    s.blocks(6, 0.5f);
    EXPECT_EQ(s.chan(0).fadeLatched, 1);
    s.blocks(1, 0.5f);
    EXPECT_EQ(s.chan(0).fadeLatched, 0);
    EXPECT_EQ(s.chan(0).fadeRequest, 0);
    EXPECT_EQ(s.chan(0).fade, 0.0f);
    s.block(in);
    for (uint32_t k = 0; k < kN; ++k)
        ASSERT_EQ(s.ch[2][k], clip);

    // A new change after the end starts again from 0.
    saturator_setShape(s.h(), 0);
    s.block(in);
    EXPECT_EQ(s.chan(0).oldShapeLatched, 3);
    EXPECT_EQ(s.chan(0).shapeLatched, 0);
    EXPECT_EQ(s.ch[2][0], clip);
    EXPECT_EQ(s.chan(0).fade, 128.0f / 1024.0f);
}

TEST(SaturatorProcess, ChangesDuringACrossfadeRestartIt)
{
    Saturator s;
    s.blocks(1, 0.25f);
    saturator_setShape(s.h(), 3);
    s.blocks(2, 0.25f);
    EXPECT_EQ(s.chan(0).fade, 256.0f / 1024.0f);
    // Shape change in the middle: the old shape becomes the one set just before.
    saturator_setShape(s.h(), 1);
    s.blocks(1, 0.25f);
    EXPECT_EQ(s.chan(0).shapeLatched, 1);
    EXPECT_EQ(s.chan(0).oldShapeLatched, 3);
    EXPECT_EQ(s.chan(0).fade, 128.0f / 1024.0f);
    s.blocks(3, 0.25f);
    EXPECT_EQ(s.chan(0).fade, 512.0f / 1024.0f);
    // A drive change while fading restarts the fade, shapes unchanged.
    saturator_setDrive(s.h(), 100);
    s.blocks(1, 0.25f);
    EXPECT_EQ(s.chan(0).fade, 128.0f / 1024.0f);
    EXPECT_EQ(s.chan(0).shapeLatched, 1);
    EXPECT_EQ(s.chan(0).oldShapeLatched, 3);
    s.blocks(7, 0.25f);
    EXPECT_EQ(s.chan(0).fadeLatched, 0);
    EXPECT_EQ(s.chan(0).fade, 0.0f);
    // Once the fade is over a drive change does not start one.
    saturator_setDrive(s.h(), 120);
    s.blocks(1, 0.25f);
    EXPECT_EQ(s.chan(0).fadeLatched, 0);
}

TEST(SaturatorProcess, LevelTracksTheMeanMagnitude)
{
    Saturator s;
    s.blocks(3, 0.0f);
    EXPECT_EQ(s.sat()->levels[0], 0.0f);
    s.blocks(1, -0.5f);
    EXPECT_EQ(s.sat()->levels[0], 64.0f * (1.0f / 128.0f) * (1.0f - 0.99f));
    const float first = s.sat()->levels[0];
    s.blocks(1, 0.5f);
    EXPECT_EQ(s.sat()->levels[1], 64.0f * (1.0f / 128.0f) * (1.0f - 0.99f) + 0.99f * first);
}

TEST(SaturatorProcess, EveryShapeFollowsItsFormula)
{
    for (int32_t shape = 0; shape < 14; ++shape) {
        Saturator s;
        saturator_setDrive(s.h(), 200);
        saturator_setShape(s.h(), shape);
        uint32_t b = 0;
        for (; b < 44; ++b)
            s.block(sineBlock(b, 0.3f, 441.0f));
        ASSERT_EQ(s.chan(0).fadeLatched, 0);
        const saturator_t* sat = s.sat();
        const std::vector<float> x = sineBlock(b, 0.3f, 441.0f);
        const std::vector<float> h(sat->history[0], sat->history[0] + kN);
        const std::vector<float> osc(sat->oscFrame.channels[0], sat->oscFrame.channels[0] + kN);
        ASSERT_NE(osc[5], 0.0f);
        s.block(x);
        const SatChannel& ch = s.chan(0);
        const float p = ch.slopeLatched * ch.drive + ch.offsetLatched;
        for (uint32_t k = 0; k < kN; ++k)
            ASSERT_NEAR(s.ch[2][k], shapeRef(shape, x, h, osc, k, p, sat->levels[0]), 2e-5f)
                << "shape " << shape << " sample " << k;
        for (uint32_t k = 0; k < kN; ++k)
            ASSERT_EQ(sat->history[0][k], x[k]);
    }
}

TEST(SaturatorProcess, CrushStepFollowsTheLevel)
{
    Saturator s;
    saturator_setShape(s.h(), 12);
    // Silent input: level 0, the finest step, and nothing to quantise.
    s.blocks(9, 0.0f);
    EXPECT_EQ(s.sat()->levels[0], 0.0f);
    EXPECT_EQ(s.ch[2][0], 0.0f);
    // A single sample in a silent block: level 2.3e-5, the finest step 2^-11.
    std::vector<float> one(kN, 0.0f);
    one[7] = 0.3f;
    s.block(one);
    EXPECT_LT(s.sat()->levels[0], 0.000932546f);
    EXPECT_EQ(s.ch[2][7], 0.7f * (614.0f / 2048.0f));
    // One quiet block: level 0.003 gives steps of 2^-9.
    std::vector<float> in(kN, 0.3f);
    in[1] = -0.3f;
    s.block(in);
    EXPECT_NEAR(s.sat()->levels[0], 0.003f, 5e-5f);
    EXPECT_EQ(s.ch[2][0], 0.7f * (153.0f / 512.0f));
    EXPECT_EQ(s.ch[2][1], -0.7f * (153.0f / 512.0f));
    // Loud for long: steps of 2^-3.
    s.blocks(400, 0.3f);
    EXPECT_GT(s.sat()->levels[0], 0.119365928f);
    EXPECT_EQ(s.ch[2][0], 0.7f * 0.25f);
}

TEST(SaturatorProcess, ResetReturnsToBypassAndRestartsTheGenerator)
{
    Saturator s;
    saturator_setDrive(s.h(), 300);
    saturator_setShape(s.h(), 8);
    s.blocks(12, 0.4f);
    EXPECT_NE(s.sat()->oscFrame.channels[1][3], 0.0f);
    ASSERT_EQ(saturator_fxns.run->reset(s.h()), 0);
    EXPECT_EQ(s.chan(1).shape, 13);
    EXPECT_EQ(s.chan(1).drive, 1.0f);
    EXPECT_EQ(s.sat()->levels[1], 0.0f);
    EXPECT_EQ(s.sat()->oscFrame.channels[1][3], 0.0f);
    EXPECT_EQ(s.sat()->history[1][3], 0.0f);
    EXPECT_EQ(s.sat()->gen->getSettings(1).restart, 1);
    s.blocks(1, 0.4f);
    EXPECT_EQ(s.ch[3][5], 0.4f);
    EXPECT_NEAR(s.sat()->gen->getSettings(1).frequency, 400.5f, 0.01f);
}

// The embedded oscillator runs as a bare generator would, and each level as
// the literal in-order sum, whether or not the block's shapes read the
// oscillator (when they do not, it is made in the same loop as the sums).
TEST(SaturatorProcess, OscillatorAndLevelsAreExactWithEveryShape)
{
    for (int32_t shape : {3, 8, 13, 11}) {
        Saturator s;
        saturator_setDrive(s.h(), 300);
        saturator_setShape(s.h(), shape);
        const sigGen_params_t gp{16, 2, 1, kN};
        ModuleHost bare{sigGenFxns, &gp, {{0, 2}}};
        Channels ref{2, kN};
        auto* gen = static_cast<CSigGen*>(static_cast<CKorvanModuleBase*>(bare.handle()));
        float levels[2] = {0.0f, 0.0f};
        for (uint32_t b = 0; b < 12; ++b) {
            // The target drive retunes the oscillator at the first block.
            if (b == 0)
                gen->setFrequency(std::pow(10.0f, 300 * 0.005f) * s.sat()->oscSlope + s.sat()->oscOffset + 0.5f);
            const std::vector<float> in = sineBlock(b, 0.2f + 0.01f * static_cast<float>(b), 300.0f);
            s.block(in);
            ASSERT_EQ(bare.process(ref.ptrs(), 2, kN), 0);
            float sum = 0.0f;
            for (uint32_t k = 0; k < kN; ++k)
                sum += std::fabs(in[k]);
            for (uint32_t c = 0; c < 2; ++c) {
                levels[c] = sum * s.sat()->invN * (1.0f - 0.99f) + 0.99f * levels[c];
                ASSERT_EQ(s.sat()->levels[c], levels[c]) << "shape " << shape << " block " << b;
                ASSERT_EQ(0, std::memcmp(s.sat()->oscFrame.channels[c], ref[c].data(), kN * sizeof(float)))
                    << "shape " << shape << " block " << b << " channel " << c;
            }
        }
    }
}
