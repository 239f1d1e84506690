// Automation lands in the 128-sample engine block that holds its point: a
// host block of any size carrying points inside it sounds exactly like
// 128-sample blocks carrying each engine block's values at their start.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "plugin_fixture.h"

namespace integration {
namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;

constexpr ParamID kMix = 0;
constexpr ParamID kIntensity = 1;
constexpr ParamID kVolume = 2;
constexpr ParamID kResN = 3;
constexpr ParamID kFrequency = 5;
constexpr ParamID kPreset = 6;
constexpr ParamID kSave = 7;
constexpr ParamID kModel = 8;
constexpr int kEngineBlock = 128;

// A point at a position in the stream.
struct Point {
    int position;
    ParamID id;
    double value;
};

struct Rendered {
    std::vector<float> left;
    std::vector<float> right;
    std::vector<float> state;
};

float inputSample(int t, int channel)
{
    const double x = t / 44100.0;
    const double voice = 0.3 * std::sin(2.0 * M_PI * 180.0 * x) * (0.6 + 0.4 * std::sin(2.0 * M_PI * 4.0 * x));
    return static_cast<float>(channel == 0 ? voice : 0.8 * voice + 0.05 * std::sin(2.0 * M_PI * 2500.0 * x));
}

class AutomationTest : public PluginTest {
protected:
    // The stream cut into host blocks of the given sizes (repeated), each
    // block carrying the points inside it at their offsets.
    Rendered hostBlocks(host::PluginInstance& plugin, const std::vector<int>& sizes, const std::vector<Point>& points,
                   int length)
    {
        std::vector<std::vector<Point>> perBlock;
        std::vector<int> starts;
        for (int pos = 0, b = 0; pos < length; ++b) {
            const int n = std::min(sizes[b % sizes.size()], length - pos);
            starts.push_back(pos);
            std::vector<Point> inside;
            for (const Point& p : points)
                if (p.position >= pos && p.position < pos + n)
                    inside.push_back({p.position - pos, p.id, p.value});
            perBlock.push_back(inside);
            pos += n;
        }
        return run(plugin, starts, perBlock, length);
    }

    // 128-sample blocks; each carries at offset 0 the last value of every
    // parameter whose points fall inside it, in the order of those points.
    Rendered engineBlocks(host::PluginInstance& plugin, const std::vector<Point>& points, int length)
    {
        std::vector<std::vector<Point>> perBlock;
        std::vector<int> starts;
        for (int pos = 0; pos < length; pos += kEngineBlock) {
            starts.push_back(pos);
            std::vector<Point> inside;
            for (const Point& p : points) {
                if (p.position < pos || p.position >= pos + kEngineBlock)
                    continue;
                auto same = std::find_if(inside.begin(), inside.end(), [&](const Point& q) { return q.id == p.id; });
                if (same != inside.end())
                    inside.erase(same);
                inside.push_back({0, p.id, p.value});
            }
            perBlock.push_back(inside);
        }
        return run(plugin, starts, perBlock, length);
    }

    Rendered run(host::PluginInstance& plugin, const std::vector<int>& starts,
            const std::vector<std::vector<Point>>& perBlock, int length)
    {
        Rendered result;
        host::ProcessBuffers blockBuffers(2, 2, 4096);
        for (size_t b = 0; b < starts.size(); ++b) {
            const int start = starts[b];
            const int n = (b + 1 < starts.size() ? starts[b + 1] : length) - start;
            for (int c = 0; c < 2; ++c)
                for (int k = 0; k < n; ++k)
                    blockBuffers.input(c)[k] = inputSample(start + k, c);
            for (const Point& p : perBlock[b])
                EXPECT_TRUE(blockBuffers.inputChanges().add(p.id, p.position, p.value));
            EXPECT_EQ(plugin.processor()->process(blockBuffers.prepare(n)), kResultOk);
            blockBuffers.inputChanges().clear();
            result.left.insert(result.left.end(), blockBuffers.output(0), blockBuffers.output(0) + n);
            result.right.insert(result.right.end(), blockBuffers.output(1), blockBuffers.output(1) + n);
        }
        result.state = componentState(plugin.component());
        return result;
    }

};

void expectSameSamples(const std::vector<float>& a, const std::vector<float>& b, const std::string& what)
{
    ASSERT_EQ(a.size(), b.size()) << what;
    for (size_t k = 0; k < a.size(); ++k)
        ASSERT_EQ(a[k], b[k]) << what << ": first difference at sample " << k;
}

TEST_F(AutomationTest, PointsLandInTheEngineBlockThatHoldsThem)
{
    ASSERT_TRUE(parametersComplete()) << "the controller lacks a parameter";
    struct Case {
        const char* name;
        std::vector<int> sizes;
        std::vector<Point> points;
    };
    const Case cases[] = {
        {"one point at 512 of a 1024 block", {1024}, {{512, kMix, 0.2}}},
        {"several parameters, several points per queue",
         {2048},
         {{100, kMix, 0.1},
          {300, kVolume, 0.7},
          {310, kVolume, 0.3},
          {700, kFrequency, 0.4},
          {900, kMix, 0.9},
          {1500, kResN, 0.3},
          {1530, kIntensity, 0.8},
          {1600, kMix, 0.5},
          {2500, kFrequency, 0.9},
          {2600, kFrequency, 0.1},
          {3000, kModel, 0.5},
          {3400, kModel, 1.0},
          {3401, kModel, 0.25}}},
        {"host blocks that end inside engine blocks",
         {1000, 37, 500, 129, 2047},
         {{20, kMix, 0.3},
          {990, kVolume, 0.8},
          {1010, kVolume, 0.2},
          {1036, kFrequency, 0.2},
          {1038, kFrequency, 0.6},
          {1600, kModel, 0.75},
          {1666, kMix, 1.0},
          {3700, kIntensity, 0.1}}},
        {"a preset load inside the block", {1024}, {{600, kPreset, 1.0}}},
        {"save at 100, preset at 600 of one block", {1024}, {{0, kMix, 0.35}, {100, kSave, 1.0}, {600, kPreset, 2.0 / 3.0}}},
        {"save then preset inside one engine block", {1024}, {{0, kMix, 0.45}, {520, kSave, 1.0}, {600, kPreset, 1.0 / 3.0}}},
        {"preset then save inside one engine block",
         {2048},
         {{520, kPreset, 1.0}, {600, kSave, 1.0}, {1500, kMix, 0.05}, {1700, kPreset, 1.0 / 3.0}}},
    };
    const int length = 6144;
    for (const Case& c : cases) {
        auto host = startedInstance();
        auto reference = startedInstance();
        ASSERT_TRUE(host && reference);
        const Rendered inBlocks = hostBlocks(*host, c.sizes, c.points, length);
        const Rendered inEngineBlocks = engineBlocks(*reference, c.points, length);
        expectSameSamples(inBlocks.left, inEngineBlocks.left, std::string(c.name) + ", left");
        expectSameSamples(inBlocks.right, inEngineBlocks.right, std::string(c.name) + ", right");
        EXPECT_EQ(inBlocks.state, inEngineBlocks.state) << c.name;
    }
}

TEST_F(AutomationTest, PresetAndSaveApplyInTheOrderOfTheirOffsets)
{
    ASSERT_TRUE(parametersComplete()) << "the controller lacks a parameter";
    start();
    // Save at 100 and Preset at 600 of one block: the slot stores.
    buffers->inputChanges().add(kMix, 0, 0.35);
    buffers->inputChanges().add(kSave, 100, 1.0);
    buffers->inputChanges().add(kPreset, 600, 1.0 / 3.0); // slot 2
    runBlock(1024);
    std::vector<float> values = state();
    EXPECT_FLOAT_EQ(values[9 + 7 + kMix], 0.35f);
    EXPECT_FLOAT_EQ(values[kSave], 0.0f);

    // Preset before Save inside one engine block: the slot loads, then Save
    // is armed for the next change.
    buffers->inputChanges().add(kPreset, 10, 2.0 / 3.0); // slot 3
    buffers->inputChanges().add(kSave, 50, 1.0);
    runBlock(1024);
    values = state();
    EXPECT_FLOAT_EQ(values[kMix], 0.75f);
    EXPECT_FLOAT_EQ(values[9 + 14 + kMix], 0.75f); // slot 3 untouched

    // A change of Mix before the Preset point is what the store keeps.
    buffers->inputChanges().add(kMix, 5, 0.15);
    buffers->inputChanges().add(kMix, 60, 0.95);
    buffers->inputChanges().add(kPreset, 30, 1.0); // slot 4, stores
    runBlock(1024);
    values = state();
    EXPECT_FLOAT_EQ(values[9 + 21 + kMix], 0.15f);
    EXPECT_FLOAT_EQ(values[kMix], 0.95f);
}

TEST_F(AutomationTest, OutputChangesCarryTheirOffsets)
{
    ASSERT_TRUE(parametersComplete()) << "the controller lacks a parameter";
    start();
    buffers->inputChanges().add(kPreset, 600, 2.0 / 3.0);
    runBlock(1024);
    host::ParamChanges& out = buffers->outputChanges();
    ASSERT_EQ(out.getParameterCount(), 7);
    for (int32 i = 0; i < out.getParameterCount(); ++i) {
        IParamValueQueue* queue = out.getParameterData(i);
        ASSERT_EQ(queue->getPointCount(), 1);
        int32 offset = -1;
        ParamValue value = 0;
        queue->getPoint(0, offset, value);
        EXPECT_EQ(offset, 600) << queue->getParameterId();
    }

    buffers->inputChanges().add(kSave, 100, 1.0);
    buffers->inputChanges().add(kPreset, 700, 1.0 / 3.0);
    runBlock(1024);
    host::ParamQueue* save = buffers->outputChanges().find(kSave);
    ASSERT_NE(save, nullptr);
    ASSERT_EQ(save->getPointCount(), 1);
    int32 offset = -1;
    ParamValue value = -1;
    save->getPoint(0, offset, value);
    EXPECT_EQ(offset, 700);
    EXPECT_EQ(value, 0.0);

    // Two loads in one block: each value follows at its own offset.
    buffers->inputChanges().add(kPreset, 10, 1.0);
    buffers->inputChanges().add(kPreset, 900, 0.0);
    runBlock(1024);
    host::ParamQueue* mix = buffers->outputChanges().find(kMix);
    ASSERT_NE(mix, nullptr);
    ASSERT_EQ(mix->getPointCount(), 2);
    mix->getPoint(0, offset, value);
    EXPECT_EQ(offset, 10);
    EXPECT_FLOAT_EQ(static_cast<float>(value), 1.0f);
    mix->getPoint(1, offset, value);
    EXPECT_EQ(offset, 900);
    EXPECT_FLOAT_EQ(static_cast<float>(value), 0.8f);
}

} // namespace
} // namespace integration
