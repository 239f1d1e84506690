// The two ends of a run: no burst and no beep when processing starts, and a
// reported tail that outlasts the ring after the input stops.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "plugin_fixture.h"

namespace integration {
namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;
using host::PluginInstance;

constexpr ParamID kMix = 0;
constexpr ParamID kIntensity = 1;
constexpr ParamID kResW = 4;
constexpr ParamID kPreset = 6;
constexpr ParamID kModel = 8;
constexpr int kBlock = 512;

struct Change {
    ParamID id;
    double value;
};

double presetValue(int slot)
{
    return (slot - 1) / 3.0;
}

double modelValue(int model)
{
    return model / 4.0;
}

// Both output channels, interleaved, of `frames` of input; the changes
// arrive with the first block.
std::vector<float> run(PluginInstance& plugin, double rate, int64_t frames, const std::vector<Change>& changes,
                       const std::function<float(int64_t)>& input)
{
    std::vector<float> out;
    // A host sets up processing only while the plug-in is inactive.
    plugin.stop();
    if (!plugin.start(rate, kBlock, 2)) {
        ADD_FAILURE() << "set-up refused at " << rate;
        return out;
    }
    host::ProcessBuffers buffers(2, 2, kBlock);
    for (const Change& c : changes)
        buffers.inputChanges().add(c.id, 0, c.value);
    for (int64_t pos = 0; pos < frames; pos += kBlock) {
        for (int k = 0; k < kBlock; ++k) {
            const float x = input(pos + k);
            buffers.input(0)[k] = x;
            buffers.input(1)[k] = x;
        }
        EXPECT_EQ(plugin.processor()->process(buffers.prepare(kBlock)), kResultOk);
        buffers.inputChanges().clear();
        for (int k = 0; k < kBlock; ++k) {
            out.push_back(buffers.output(0)[k]);
            out.push_back(buffers.output(1)[k]);
        }
    }
    return out;
}

float peak(const std::vector<float>& y, size_t from, size_t to)
{
    float p = 0.0f;
    for (size_t k = from; k < std::min(to, y.size()); ++k)
        p = std::max(p, std::fabs(y[k]));
    return p;
}

class StartAndEndTest : public PluginTest {};

// A 300 Hz tone at 0.3 from the first sample, with what a host does in the
// first block after activation: load a slot, restore a session, automate.
TEST_F(StartAndEndTest, TheFirstHalfSecondIsNeverLouderThanTwiceTheSteadyPeak)
{
    ASSERT_TRUE(parametersComplete());
    // A session saved with slot 2 loaded, as a host restores it at activation.
    std::vector<float> session;
    {
        std::unique_ptr<PluginInstance> other = startedInstance();
        ASSERT_TRUE(other);
        run(*other, 44100.0, kBlock, {{kPreset, presetValue(2)}}, [](int64_t) { return 0.0f; });
        other->stop();
        session = componentState(other->component());
        ASSERT_FALSE(session.empty());
    }
    struct Case {
        const char* what;
        std::vector<Change> changes;
        bool restore;
    };
    const Case cases[] = {
        {"slot 2", {{kPreset, presetValue(2)}}, false},
        {"slot 3", {{kPreset, presetValue(3)}}, false},
        {"slot 4", {{kPreset, presetValue(4)}}, false},
        {"session restore", {}, true},
        {"Intensity and Mix automated", {{kIntensity, 0.9}, {kMix, 1.0}}, false},
    };
    for (double rate : {8000.0, 11025.0, 16000.0, 22050.0, 44100.0, 48000.0, 96000.0}) {
        for (const Case& c : cases) {
            std::unique_ptr<PluginInstance> plugin = startedInstance();
            ASSERT_TRUE(plugin);
            plugin->stop();
            if (c.restore) {
                ASSERT_EQ(setState(session), kResultOk);
                // The fixture's instance holds the restored state.
                instance->stop();
            }
            PluginInstance& target = c.restore ? *instance : *plugin;
            const auto frames = static_cast<int64_t>(2.0 * rate);
            const std::vector<float> out = run(target, rate, frames, c.changes, [rate](int64_t k) {
                return 0.3f * static_cast<float>(std::sin(2.0 * M_PI * 300.0 * static_cast<double>(k) / rate));
            });
            target.stop();
            const auto half = static_cast<size_t>(rate) / 2 * 2;
            const float first = peak(out, 0, half);
            const float steady = peak(out, 2 * half, 4 * half);
            EXPECT_GT(steady, 0.05f) << c.what << " at " << rate;
            EXPECT_LE(first, 2.0f * steady) << c.what << " at " << rate << " Hz: first half second " << first
                                            << ", steady " << steady;
        }
    }
}

// Digital silence in gives exact zeros out from the first sample.
TEST_F(StartAndEndTest, SilenceInIsSilenceOutFromTheFirstBlock)
{
    ASSERT_TRUE(parametersComplete());
    std::vector<std::pair<const char*, std::vector<Change>>> cases = {
        {"start-up settings", {}},
        {"slot 4", {{kPreset, presetValue(4)}}},
    };
    for (int m = 0; m < 5; ++m)
        cases.push_back({"model at Res W maximum", {{kModel, modelValue(m)}, {kResW, 1.0}}});
    for (const auto& c : cases) {
        std::unique_ptr<PluginInstance> plugin = startedInstance();
        ASSERT_TRUE(plugin);
        plugin->stop();
        const std::vector<float> out = run(*plugin, 44100.0, 88200, c.second, [](int64_t) { return 0.0f; });
        plugin->stop();
        size_t nonZero = 0;
        for (float v : out)
            nonZero += v != 0.0f;
        EXPECT_EQ(nonZero, 0u) << c.first << ": peak " << peak(out, 0, out.size());
    }
}

// After a second of full-scale noise, the output falls below -80 dBFS
// within the tail the plug-in reports for its settings.
TEST_F(StartAndEndTest, TheReportedTailCoversTheRing)
{
    ASSERT_TRUE(parametersComplete());
    for (double rate : {44100.0, 96000.0}) {
        for (int m = 0; m < 5; ++m) {
            for (double resW : {0.0, 1.0}) {
                for (double intensity : {0.5, 1.0}) {
                    const std::vector<Change> settings = {
                        {kModel, modelValue(m)}, {kResW, resW}, {kIntensity, intensity}, {kMix, 1.0}};
                    std::unique_ptr<PluginInstance> plugin = startedInstance();
                    ASSERT_TRUE(plugin);
                    // The tail the settings report, then a run long enough to see past it.
                    run(*plugin, rate, kBlock, settings, [](int64_t) { return 0.0f; });
                    const uint32_t tail = plugin->processor()->getTailSamples();
                    const uint32_t latency = plugin->processor()->getLatencySamples();
                    plugin->stop();
                    EXPECT_GT(tail, 0u);
                    EXPECT_LE(tail, static_cast<uint32_t>(120.0 * rate));

                    const auto loud = static_cast<int64_t>(rate);
                    const int64_t frames = loud + latency + tail + static_cast<int64_t>(rate / 2);
                    uint32_t seed = 1;
                    const std::vector<float> out = run(*plugin, rate, frames, settings, [&](int64_t k) {
                        seed = seed * 1664525u + 1013904223u;
                        return k < loud ? static_cast<float>(seed >> 8) / 8388608.0f - 1.0f : 0.0f;
                    });
                    EXPECT_EQ(plugin->processor()->getTailSamples(), tail);
                    plugin->stop();
                    int64_t last = -1;
                    for (size_t k = 0; k < out.size(); ++k)
                        if (std::fabs(out[k]) >= 1.0e-4f)
                            last = static_cast<int64_t>(k / 2);
                    const int64_t ring = std::max<int64_t>(0, last + 1 - loud - latency);
                    std::printf("model %d, Res W %.0f, Intensity %.1f at %.0f Hz: ring %lld, tail %u\n", m, resW,
                                intensity, rate, static_cast<long long>(ring), tail);
                    EXPECT_LE(ring, static_cast<int64_t>(tail)) << "model " << m << " Res W " << resW << " at " << rate;
                }
            }
        }
    }
}

} // namespace
} // namespace integration
