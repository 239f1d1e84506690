// The LV2 face's sound: the VST 3 face's bit for bit, whatever run() lengths
// and buffers the host uses; the dry path and the bypass switch.
#include <algorithm>
#include <cstring>
#include <cmath>
#include <map>
#include <tuple>

#include <gtest/gtest.h>

#include "lilv_host.h"
#include "vst3_face.h"

using namespace lv2test;

namespace {

// Away from every default, in port order.
const float kSettings[7] = {0.6f, 6.0f, -2.0f, 300.0f, 120.0f, 400.0f, 2.0f};

// Sets the seven control ports by symbol to kSettings, in kPortParams order, so the LV2 instance
// starts from the same plain values that the VST 3 overload below applies by parameter id.
void applySettings(Lv2Instance& lv2)
{
    for (size_t k = 0; k < 7; ++k)
        lv2.set(kPortParams[k].symbol, kSettings[k]);
}

// The same plain values, set through the VST 3 face's parameter ids, so both faces render from
// identical settings.
void applySettings(Vst3Face& vst3)
{
    for (size_t k = 0; k < 7; ++k)
        vst3.setPlain(kPortParams[k].id, kSettings[k]);
}

// Compares each sample's bytes with memcmp, not with ==, so 0.0 and -0.0 count as different and
// equal NaN bit patterns count as equal. Returns the first frame where either channel differs, or
// a's frame count when none does. b must have at least as many frames as a.
size_t firstDifference(const Stereo& a, const Stereo& b)
{
    for (size_t i = 0; i < a[0].size(); ++i)
        for (int c = 0; c < 2; ++c)
            if (std::memcmp(&a[c][i], &b[c][i], sizeof(float)) != 0)
                return i;
    return a[0].size();
}

// One world for every test in this file, built on first use and kept until exit.
Lv2World& world()
{
    static Lv2World w;
    return w;
}

// One test signal per rate, 0.6 seconds long and built once: 44100 Hz gives 26460 frames. The
// returned references stay valid because inserting into a std::map never moves existing elements.
const Stereo& input(double rate)
{
    static std::map<double, Stereo> signals;
    auto found = signals.find(rate);
    if (found == signals.end())
        found = signals.emplace(rate, testSignal(static_cast<size_t>(rate * 0.6), rate)).first;
    return found->second;
}

// The VST 3 reference is rendered once per rate with the same settings and input. It is then
// reused by all 14 run-length and buffer cases at that rate.
const Stereo& vst3Output(double rate)
{
    static std::map<double, Stereo> outputs;
    auto found = outputs.find(rate);
    if (found == outputs.end()) {
        Vst3Face vst3(rate);
        applySettings(vst3);
        found = outputs.emplace(rate, vst3.render(input(rate))).first;
    }
    return found->second;
}

} // namespace

// Parameters: sample rate, frames per run() call, and whether input and output share one buffer.
class Lv2MatchesVst3 : public ::testing::TestWithParam<std::tuple<double, uint32_t, bool>> {};

TEST_P(Lv2MatchesVst3, BitForBit)
{
    const auto [rate, block, inPlace] = GetParam();
    ASSERT_NE(world().plugin, nullptr);
    // 4096 matches the longest run length in the suite.
    Lv2Instance lv2(world(), rate, 4096);
    ASSERT_TRUE(lv2.valid());
    applySettings(lv2);
    const Stereo out = lv2.render(input(rate), block, inPlace);
    const Stereo& expected = vst3Output(rate);
    // A full match returns the frame count. On failure the message shows the first differing
    // frame.
    EXPECT_EQ(firstDifference(out, expected), expected[0].size()) << "first differing frame";
}

// 3 rates × 7 run lengths × 2 buffer layouts gives 42 cases. The lengths 127, 128 and 129 sit on
// either side of the 128-frame latency.
INSTANTIATE_TEST_SUITE_P(RatesRunLengthsBuffers, Lv2MatchesVst3,
                         ::testing::Combine(::testing::Values(44100.0, 48000.0, 96000.0),
                                            ::testing::Values(1u, 64u, 127u, 128u, 129u, 1000u, 4096u),
                                            ::testing::Bool()),
                         [](const auto& param) {
                             // Builds names such as "48000Hz_run127_inPlace". The rate is cast to
                             // int so the name carries no decimal point.
                             return std::to_string(static_cast<int>(std::get<0>(param.param))) + "Hz_run"
                                    + std::to_string(std::get<1>(param.param))
                                    + (std::get<2>(param.param) ? "_inPlace" : "_separate");
                         });

// With Mix at 0 and Volume at 0 dB, the output must be the input shifted by the reported latency.
TEST(Lv2Audio, MixZeroIsTheInputDelayedByTheLatency)
{
    for (double rate : {44100.0, 96000.0}) {
        Lv2Instance lv2(world(), rate);
        ASSERT_TRUE(lv2.valid());
        lv2.set("mix", 0.0f);
        lv2.set("volume", 0.0f);
        const Stereo& in = input(rate);
        const Stereo out = lv2.render(in, 300, true);
        // The latency is 128 frames at both rates, so it is a count of frames rather than a fixed
        // time.
        EXPECT_EQ(lv2.latency(), 128.0f);
        // Once the processor's fade from its start-up Mix is over.
        const size_t settled = 128 + 8192;
        for (int c = 0; c < 2; ++c)
            for (size_t i = settled; i < in[c].size(); ++i)
                ASSERT_EQ(out[c][i], in[c][i - 128]) << "channel " << c << " frame " << i;
    }
}

// When bypassed before the first run there is no fade at all. From frame 0 the output is 128
// zeros, then the input delayed by 128 frames.
TEST(Lv2Audio, BypassedFromTheStartIsTheDelayedInput)
{
    Lv2Instance lv2(world(), 48000);
    ASSERT_TRUE(lv2.valid());
    applySettings(lv2);
    lv2.set("enabled", 0.0f);
    const Stereo& in = input(48000);
    const Stereo out = lv2.render(in, 1000, false);
    for (int c = 0; c < 2; ++c)
        for (size_t i = 0; i < in[c].size(); ++i)
            ASSERT_EQ(out[c][i], i < 128 ? 0.0f : in[c][i - 128]) << "channel " << c << " frame " << i;
}

TEST(Lv2Audio, BypassSwitchesByCrossfadeAndComesBackToTheSameSound)
{
    const double rate = 48000;
    const Stereo& in = input(rate);
    const size_t frames = in[0].size();
    // 9000 and 19000 are multiples of 250 (36 and 76 runs), so each switch is set at the start of
    // a run.
    const size_t off = 9000, on = 19000, fade = 482;  // the switch takes 10 ms (480 frames), give or take rounding

    Lv2Instance plain(world(), rate);
    Lv2Instance switched(world(), rate);
    ASSERT_TRUE(plain.valid() && switched.valid());
    applySettings(plain);
    applySettings(switched);
    // The wet reference comes from an identical instance that is never bypassed, rendered in runs
    // of 256. This relies on run length not changing the sound.
    const Stereo wet = plain.render(in, 256, false);

    // The switch lands inside a run: runs of 250 frames, switches on their edges.
    Stereo out{std::vector<float>(frames), std::vector<float>(frames)};
    for (size_t done = 0; done < frames; done += 250) {
        const uint32_t n = static_cast<uint32_t>(std::min<size_t>(250, frames - done));
        // Runs starting in [9000, 19000) are bypassed and all others are enabled, so the switch
        // flips exactly twice.
        switched.set("enabled", done >= off && done < on ? 0.0f : 1.0f);
        float* o[2] = {out[0].data() + done, out[1].data() + done};
        const float* i[2] = {in[0].data() + done, in[1].data() + done};
        switched.run(i, o, n);
    }
    for (int c = 0; c < 2; ++c) {
        for (size_t i = 0; i < frames; ++i) {
            const float dry = i < 128 ? 0.0f : in[c][i - 128];
            const float w = wet[c][i];
            // Three regions are checked. Before off and from on + fade, the output is the
            // processed sound. From off + fade to on, it is the delayed dry input. Inside each
            // fade it lies between the two, within 1e-6.
            if (i < off || i >= on + fade)
                ASSERT_EQ(out[c][i], w) << "processed at " << i;
            else if (i >= off + fade && i < on)
                ASSERT_EQ(out[c][i], dry) << "dry at " << i;
            else
                ASSERT_TRUE(out[c][i] >= std::min(w, dry) - 1e-6f && out[c][i] <= std::max(w, dry) + 1e-6f)
                    << "between processed and dry at " << i;
        }
    }
    // And it is a fade, not a jump: halfway through, halfway between.
    const size_t mid = off + fade / 2;
    // mid is 9241. Channel 0 there must be within 0.01 of the average of wet and dry.
    EXPECT_NEAR(out[0][mid], 0.5f * (wet[0][mid] + in[0][mid - 128]), 0.01f);
}
