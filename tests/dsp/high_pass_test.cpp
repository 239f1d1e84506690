#include "dsp/high_pass.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "dsp/plain_module_host.h"
#include "engine/ms_high_pass.h"

using plain_test::Channels;
using plain_test::ModuleHost;

namespace {

constexpr uint32_t kN = 128;
constexpr double kFs = 44100.0;
constexpr double kPi = 3.14159265358979323846;

struct HighPass {
    highPass_config_t cfg{16, 2, 1, kN};
    ModuleHost host{highPass_fxns, &cfg, {{2, 2}}};
    Channels ch{6, kN};
    highPass_t* hp() { return static_cast<highPass_t*>(host.handle()); }
};

// Gain in dB of a steady sine through the filter on both channels, measured by
// projection over whole cycles after the transient has died away.
double sineGainDb(HighPass& f, double hz, uint32_t settleBlocks, uint32_t measureSamples)
{
    const uint32_t blocks = settleBlocks + (measureSamples + kN - 1) / kN;
    double s = 0, c = 0;
    uint64_t t = 0;
    const uint64_t start = static_cast<uint64_t>(settleBlocks) * kN;
    for (uint32_t b = 0; b < blocks; ++b) {
        for (uint32_t k = 0; k < kN; ++k) {
            const float x = static_cast<float>(std::sin(2.0 * kPi * hz * static_cast<double>(t + k) / kFs));
            f.ch[2][k] = x;
            f.ch[3][k] = x;
        }
        EXPECT_EQ(f.host.process(f.ch.ptrs(), 6, kN), 0);
        for (uint32_t k = 0; k < kN; ++k, ++t) {
            EXPECT_EQ(f.ch[2][k], f.ch[3][k]);
            if (t < start || t >= start + measureSamples)
                continue;
            const double ph = 2.0 * kPi * hz * static_cast<double>(t) / kFs;
            s += f.ch[2][k] * std::sin(ph);
            c += f.ch[2][k] * std::cos(ph);
        }
    }
    const double amp = 2.0 * std::sqrt(s * s + c * c) / measureSamples;
    return 20.0 * std::log10(amp);
}

// The bilinear-transform Butterworth magnitude.
double butterworthDb(double hz, double cutoffHz)
{
    const double g = std::tan(kPi * cutoffHz / kFs);
    const double w = std::tan(kPi * hz / kFs);
    return -10.0 * std::log10(1.0 + std::pow(g / w, 4.0));
}

} // namespace

TEST(HighPassSetup, BlocksAndRecordChecks)
{
    EXPECT_EQ(highPass_fxns.setup->numAlloc(), 7);
    const highPass_config_t cfg{16, 2, 1, kN};
    mem_rec_t recs[7] = {};
    ASSERT_EQ(highPass_fxns.setup->alloc(&cfg, recs), 7);
    const uint32_t sizes[] = {0, 8, 8, 16, 16, 0, 2 * sizeof(HpSection)};
    for (int r = 0; r < 7; ++r) {
        EXPECT_EQ(recs[r].space, 17);
        EXPECT_GT(recs[r].size, 0u);
        if (sizes[r]) {
            EXPECT_EQ(recs[r].size, sizes[r]) << r;
        }
        EXPECT_EQ(recs[r].alignment, r == 1 ? 4u : 8u);
    }
    const highPass_config_t bad{20, 2, 1, kN};
    EXPECT_EQ(highPass_fxns.setup->alloc(&bad, recs), -1);
    EXPECT_EQ(highPass_fxns.setup->alloc(nullptr, recs), -1);
    EXPECT_EQ(highPass_fxns.setup->init(nullptr, recs, &cfg), -1);
    EXPECT_EQ(highPass_fxns.run->process(nullptr, nullptr), -1);

    HighPass f;
    ASSERT_TRUE(f.host.ok());
    EXPECT_EQ(f.host.rangeStatus(), 0);
    EXPECT_EQ(f.hp()->ready, 1);
    EXPECT_EQ(f.hp()->channelIndex[0], 2u);
    EXPECT_EQ(f.hp()->channelIndex[1], 3u);
    EXPECT_EQ(f.hp()->invRate, 1.0f / 44100.0f);
    EXPECT_EQ(f.hp()->bank->count, 2u);
    EXPECT_EQ(f.hp()->cutoffs[1].cutoff, 0.25f);
    EXPECT_EQ(f.hp()->cutoffs[1].dirty, 1);
}

TEST(HighPassSetup, ChannelRangesMustMatchTheRecord)
{
    HighPass f;
    const buffer_range_t two[] = {{2, 1}, {3, 1}};
    const buffer_range_t three[] = {{1, 3}};
    const buffer_range_t other[] = {{4, 2}};
    void* h = f.host.handle();
    EXPECT_EQ(highPass_fxns.run->setChannelRanges(h, two, 2), -1);
    EXPECT_EQ(highPass_fxns.run->setChannelRanges(h, three, 1), -1);
    EXPECT_EQ(highPass_fxns.run->setChannelRanges(h, nullptr, 1), -1);
    EXPECT_EQ(f.hp()->channelIndex[0], 2u);
    EXPECT_EQ(highPass_fxns.run->setChannelRanges(h, other, 1), 0);
    EXPECT_EQ(f.hp()->channelIndex[1], 5u);
    EXPECT_EQ(highPass_fxns.run->setEnabled(h, 2), -1);
    EXPECT_EQ(highPass_fxns.run->setEnabled(h, 0), 0);
    EXPECT_EQ(f.hp()->ready, 0);

    HpSection sections[2] = {};
    hpBank bank{2, sections};
    const uint32_t outside[] = {0, 2};
    EXPECT_EQ(hpBank_setCoefficients(&bank, 0.25f, outside, 2), -1);
    EXPECT_EQ(sections[0].g, std::tan(3.1415927f * 0.25f));
}

TEST(HighPassResponse, TwentyHertzButterworth)
{
    HighPass f;
    ASSERT_EQ(highPass_setCutoff(f.host.handle(), 20.0f), 0);
    EXPECT_EQ(f.hp()->cutoffs[0].cutoff, 20.0f * (1.0f / 44100.0f));
    struct Case {
        double hz;
        double specDb;
        double specTol;
        uint32_t measure;  // whole cycles
    } cases[] = {
        {20.0, -3.01, 0.005, 2205}, {10.0, -12.3, 0.05, 4410}, {5.0, -24.1, 0.05, 8820},
        {40.0, -0.26, 0.005, 2205}, {1000.0, 0.0, 0.0001, 4410},
    };
    for (const Case& c : cases) {
        HighPass g;
        highPass_setCutoff(g.host.handle(), 20.0f);
        const double db = sineGainDb(g, c.hz, 1400, c.measure);
        EXPECT_NEAR(db, c.specDb, c.specTol) << c.hz;
        EXPECT_NEAR(db, butterworthDb(c.hz, 20.0), 0.002) << c.hz;
    }
}

TEST(HighPassResponse, ResetCutsAtAQuarterOfTheRate)
{
    HighPass f;
    highPass_setCutoff(f.host.handle(), 20.0f);
    ASSERT_EQ(highPass_fxns.run->reset(f.host.handle()), 0);
    EXPECT_NEAR(sineGainDb(f, 11025.0, 20, 4400), -3.0103, 0.002);
    EXPECT_NEAR(sineGainDb(f, 2205.0, 20, 4400), butterworthDb(2205.0, 11025.0), 0.002);
}

TEST(HighPassResponse, ConstantInputDecaysToZeroOnlyOnItsChannels)
{
    HighPass f;
    highPass_setCutoff(f.host.handle(), 20.0f);
    float first = 0.0f;
    for (uint32_t b = 0; b < 1400; ++b) {
        for (uint32_t c = 0; c < 6; ++c)
            f.ch.fill(c, 0.75f);
        ASSERT_EQ(f.host.process(f.ch.ptrs(), 6, kN), 0);
        if (b == 0)
            first = f.ch[2][0];
        for (uint32_t c : {0u, 1u, 4u, 5u})
            ASSERT_EQ(f.ch[c][0], 0.75f);
    }
    EXPECT_GT(first, 0.7f);
    for (uint32_t k = 0; k < kN; ++k) {
        EXPECT_LT(std::fabs(f.ch[2][k]), 1e-6f);
        EXPECT_EQ(f.ch[2][k], f.ch[3][k]);
    }
}

TEST(HighPassSetup, SampleRateKeepsStoredCutoffs)
{
    HighPass f;
    void* h = f.host.handle();
    highPass_setCutoff(h, 20.0f);
    EXPECT_EQ(highPass_fxns.run->setSampleRate(h, 9), 0);
    EXPECT_EQ(f.hp()->sampleRate, 48000u);
    EXPECT_EQ(f.hp()->cutoffs[0].cutoff, 20.0f * (1.0f / 44100.0f));
    highPass_setCutoff(h, 24.0f);
    EXPECT_EQ(f.hp()->cutoffs[1].cutoff, 24.0f * (1.0f / 48000.0f));
    EXPECT_EQ(highPass_fxns.run->setSampleRate(h, 16), -1);
    EXPECT_EQ(f.hp()->sampleRate, 44100u);
}

TEST(HighPassSpec, ConfiguresTwentyHertzOnChannelsTwoAndThree)
{
    CMsHighPass spec;
    EXPECT_EQ(spec.getIndex(), -1);
    EXPECT_EQ(spec.configure(nullptr), 1);
    ASSERT_EQ(spec.getRangeCount(), 1);
    EXPECT_EQ(spec.getRanges()[0].first, 2u);
    EXPECT_EQ(spec.getRanges()[0].count, 2u);
    EXPECT_EQ(spec.getFrameSize(), 128);
    ModuleHost host(*spec.getFxns(), spec.getCreateParams(),
                    {spec.getRanges(), spec.getRanges() + spec.getRangeCount()});
    ASSERT_TRUE(host.ok());
    void* handles[6] = {nullptr, nullptr, nullptr, nullptr, nullptr, host.handle()};
    EXPECT_EQ(spec.configure(handles), 1);
    spec.setIndex(5);
    EXPECT_EQ(spec.configure(handles), 0);
    const auto* hp = static_cast<const highPass_t*>(host.handle());
    EXPECT_EQ(hp->cutoffs[0].cutoff, 20.0f * (1.0f / 44100.0f));
    EXPECT_EQ(hp->cutoffs[1].dirty, 1);
}
