// Audio through the VST 2 face: delay, block cutting, and hosts that process
// at the wrong time or with missing buffers.
#include <cmath>
#include <cstdint>

#include "vst2_fixture.h"

namespace vst2test {
namespace {

using Vst2AudioTest = Vst2Test;

constexpr size_t kSampleRate = 44100;

Channels stereoNoise(size_t length)
{
    return {noise(length, 1), noise(length, 2)};
}

TEST_F(Vst2AudioTest, SameOutputAsThroughTheVst3Interface)
{
    struct Case {
        const char* what;
        int announced;
        int hostBlock;
        int vst3Block;
        std::vector<ParamValue> values;
    };
    const Case cases[] = {
        {"start values", 512, 512, 512, {}},
        {"mix and model set", 256, 256, 256, {{kMix, 0.3f}, {kModel, 0.5f}}},
        {"preset 4 loaded", 512, 512, 512, {{kPreset, presetValue(4)}}},
        {"host blocks larger than announced", 64, 1000, 64, {{kVolume, 0.7f}}},
    };
    const Channels input = stereoNoise(kSampleRate / 2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Channels reference = renderVst3(input, c.vst3Block, c.values);
        ASSERT_EQ(reference.size(), 2u);
        std::unique_ptr<host::Vst2Effect> effect = makeEffect();
        ASSERT_NE(effect, nullptr);
        effect->resume(static_cast<float>(kSampleRate), c.announced);
        EXPECT_EQ(renderVst2(*effect, input, c.hostBlock, c.values), reference);
    }
}

TEST_F(Vst2AudioTest, DryMixPassesAudioThroughDelayedByTheReportedLatency)
{
    std::unique_ptr<host::Vst2Effect> effect = makeEffect();
    ASSERT_NE(effect, nullptr);
    const std::vector<ParamValue> dry = {{kMix, 0.f}, {kVolume, 0.5f}}; // Volume at 0 dB
    const Channels input = stereoNoise(2 * kSampleRate);
    if (effect->effect()->numParams < kTrumblexParams || silent(renderVst3(input, 512, dry)))
        GTEST_SKIP() << "the chain is incomplete";
    effect->resume(static_cast<float>(kSampleRate), 512);
    const int delay = effect->effect()->initialDelay;
    ASSERT_GT(delay, 0);
    const Channels output = renderVst2(*effect, input, 512, dry);
    ASSERT_EQ(output.size(), 2u);

    // After a second every ramp has settled.
    for (size_t c = 0; c < 2; ++c) {
        double worst = 0;
        for (size_t n = kSampleRate; n < input[c].size(); ++n)
            worst = std::max(worst, std::fabs(double(output[c][n]) - input[c][n - static_cast<size_t>(delay)]));
        EXPECT_LT(worst, 1e-6) << "channel " << c;
    }
}

TEST_F(Vst2AudioTest, OutputDoesNotDependOnHowTheHostCutsTheStream)
{
    const Channels input = stereoNoise(kSampleRate / 2);
    struct Cut {
        int announced;
        int used;
    };
    // Blocks larger than announced are cut by the wrapper.
    static const Cut cuts[] = {{512, 512}, {64, 1000}, {512, 37}, {1, 1}, {4096, 4096}};
    Channels reference;
    for (const Cut& cut : cuts) {
        SCOPED_TRACE(testing::Message() << cut.announced << " announced, " << cut.used << " used");
        std::unique_ptr<host::Vst2Effect> effect = makeEffect();
        ASSERT_NE(effect, nullptr);
        effect->resume(static_cast<float>(kSampleRate), cut.announced);
        const Channels output = renderVst2(*effect, input, cut.used, {});
        if (reference.empty())
            reference = output;
        else
            EXPECT_EQ(output, reference);
    }
}

TEST_F(Vst2AudioTest, ProcessingBeforeMainsOnGivesSilence)
{
    std::unique_ptr<host::Vst2Effect> effect = makeEffect();
    ASSERT_NE(effect, nullptr);
    const std::vector<std::vector<float>> input = stereoNoise(1000);
    std::vector<std::vector<float>> output;
    effect->process(input, output, 256);
    for (const std::vector<float>& channel : output)
        for (float s : channel)
            ASSERT_EQ(s, 0.f);

    // After mains off again, silence too.
    effect->resume(44100.f, 256);
    effect->suspend();
    effect->process(input, output, 256);
    for (const std::vector<float>& channel : output)
        for (float s : channel)
            ASSERT_EQ(s, 0.f);
}

TEST_F(Vst2AudioTest, MissingBuffersAndOddLengthsAreSurvived)
{
    std::unique_ptr<host::Vst2Effect> effect = makeEffect();
    ASSERT_NE(effect, nullptr);
    AEffect* e = effect->effect();
    std::vector<float> left(300, 0.25f);
    std::vector<float> right(300, -0.25f);
    float* channels[2] = {left.data(), right.data()};
    float* missing[2] = {nullptr, nullptr};
    float* halfMissing[2] = {left.data(), nullptr};

    // Before and after mains on.
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        e->processReplacing(e, nullptr, nullptr, 300);
        e->processReplacing(e, nullptr, channels, 300);
        e->processReplacing(e, channels, nullptr, 300);
        e->processReplacing(e, missing, missing, 300);
        e->processReplacing(e, halfMissing, halfMissing, 300);
        e->processReplacing(e, channels, channels, 0);
        e->processReplacing(e, channels, channels, -5);
        // In place, as many hosts do it.
        e->processReplacing(e, channels, channels, 300);
        for (size_t n = 0; n < left.size(); ++n)
            ASSERT_TRUE(std::isfinite(left[n]) && std::isfinite(right[n]));
        effect->resume(44100.f, 128);
    }
    // Sample rate and block size changed while running.
    effect->dispatch(effSetSampleRate, 0, 0, nullptr, 48000.f);
    effect->dispatch(effSetBlockSize, 0, 16);
    effect->dispatch(effSetBlockSize, 0, -4);
    effect->dispatch(effSetSampleRate, 0, 0, nullptr, -1.f);
    e->processReplacing(e, channels, channels, 300);
    effect->dispatch(effStopProcess);
    effect->dispatch(effStartProcess);
    e->processReplacing(e, channels, channels, 300);
    for (size_t n = 0; n < left.size(); ++n)
        ASSERT_TRUE(std::isfinite(left[n]) && std::isfinite(right[n]));
}

// Absurd block sizes are refused, whether the plug-in runs or not: the
// previous size stays, nothing is allocated for them, and nothing escapes.
TEST_F(Vst2AudioTest, ImpossibleBlockSizesAreRefused)
{
    const Channels input = stereoNoise(kSampleRate / 10);
    std::unique_ptr<host::Vst2Effect> plain = makeEffect();
    ASSERT_NE(plain, nullptr);
    plain->resume(static_cast<float>(kSampleRate), 512);
    const Channels reference = renderVst2(*plain, input, 512, {});

    const VstIntPtr sizes[] = {INT64_MAX, VstIntPtr(1) << 40, VstIntPtr(1) << 31, 65537, 0, -1, INT64_MIN};
    for (const VstIntPtr size : sizes) {
        for (const bool running : {false, true}) {
            SCOPED_TRACE(testing::Message() << size << (running ? " while running" : " before mains on"));
            std::unique_ptr<host::Vst2Effect> effect = makeEffect();
            ASSERT_NE(effect, nullptr);
            effect->dispatch(effSetSampleRate, 0, 0, nullptr, static_cast<float>(kSampleRate));
            effect->dispatch(effSetBlockSize, 0, 512);
            if (running)
                effect->dispatch(effMainsChanged, 0, 1);
            EXPECT_EQ(effect->dispatch(effSetBlockSize, 0, size), 0);
            if (!running)
                effect->dispatch(effMainsChanged, 0, 1);
            EXPECT_EQ(renderVst2(*effect, input, 512, {}), reference);
        }
    }

    // The largest size is taken, and blocks beyond it are cut.
    std::unique_ptr<host::Vst2Effect> largest = makeEffect();
    ASSERT_NE(largest, nullptr);
    largest->resume(static_cast<float>(kSampleRate), 65536);
    const Channels longInput = stereoNoise(150000);
    std::unique_ptr<host::Vst2Effect> small = makeEffect();
    ASSERT_NE(small, nullptr);
    small->resume(static_cast<float>(kSampleRate), 512);
    EXPECT_EQ(renderVst2(*largest, longInput, 140000, {}), renderVst2(*small, longInput, 512, {}));
}

// A rate the plug-in cannot run at cannot be refused to a VST 2 host: the
// input comes out as it went in, delayed by the latency the host was given,
// whatever the settings; back at a rate it can run at, it sounds again.
TEST_F(Vst2AudioTest, UnsupportedRatesPassTheInputDryDelayedByTheLatency)
{
    const Channels input = stereoNoise(kSampleRate / 5);
    const std::vector<ParamValue> wet = {{kMix, 1.f}, {kPreset, presetValue(2)}};
    std::unique_ptr<host::Vst2Effect> plain = makeEffect();
    ASSERT_NE(plain, nullptr);
    plain->resume(static_cast<float>(kSampleRate), 512);
    const Channels reference = renderVst2(*plain, input, 512, wet);

    for (const float rate : {4000.f, 7999.f, 192001.f, 384000.f, 1e-30f, 3e38f}) {
        for (const int block : {512, 300}) {
            SCOPED_TRACE(testing::Message() << rate << " Hz in blocks of " << block);
            std::unique_ptr<host::Vst2Effect> effect = makeEffect();
            ASSERT_NE(effect, nullptr);
            effect->resume(rate, 512);
            const auto delay = static_cast<size_t>(effect->effect()->initialDelay);
            ASSERT_GT(delay, 0u);
            const Channels output = renderVst2(*effect, input, block, wet);
            ASSERT_EQ(output.size(), 2u);
            for (size_t c = 0; c < 2; ++c) {
                std::vector<float> expected(delay, 0.f);
                expected.insert(expected.end(), input[c].begin(), input[c].end() - static_cast<long>(delay));
                EXPECT_EQ(output[c], expected) << "channel " << c;
            }

            effect->suspend();
            effect->resume(static_cast<float>(kSampleRate), 512);
            EXPECT_EQ(renderVst2(*effect, input, 512, {}), reference) << "at 44.1 kHz again";
        }
    }
}

} // namespace
} // namespace vst2test
