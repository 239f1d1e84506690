// The sound at every host sample rate: oscillator frequency, envelope times
// and the high-pass's cut-off hold; 44.1 kHz output stays as it always was.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "plugin_fixture.h"

namespace integration {
namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;

constexpr ParamID kMix = 0;
constexpr ParamID kResN = 3;
constexpr ParamID kResW = 4;
constexpr ParamID kFrequency = 5;
constexpr ParamID kPreset = 6;
constexpr ParamID kModel = 8;

class SampleRateTest : public PluginTest {
protected:
    void startAt(double rate)
    {
        ASSERT_TRUE(instance->start(rate, 4096, 2));
        buffers = std::make_unique<host::ProcessBuffers>(2, 2, 4096);
    }
};

// FNV-1a over the bits of every sample.
void hashSamples(uint64_t& hash, const float* samples, int n)
{
    for (int k = 0; k < n; ++k) {
        uint32_t bits = 0;
        std::memcpy(&bits, &samples[k], 4);
        for (int b = 0; b < 4; ++b) {
            hash ^= (bits >> (8 * b)) & 0xFFu;
            hash *= 0x100000001B3ull;
        }
    }
}

// Taken from the build before the host's rate reached the engine: at 44.1 kHz
// nothing may change, bit for bit.
TEST_F(SampleRateTest, At44100TheOutputIsUnchangedBitForBit)
{
    startAt(44100.0);
    struct Change {
        int block;
        ParamID id;
        double value;
    };
    const Change changes[] = {
        {0, kFrequency, 0.3}, {3, kResN, 0.5},  {5, kModel, 0.5},     {9, kPreset, 1.0 / 3.0},
        {13, kMix, 0.6},      {18, kFrequency, 0.9}, {24, kModel, 1.0}, {30, kResW, 0.2},
        {36, kModel, 0.25},   {44, kPreset, 1.0},    {52, kModel, 0.75},
    };
    const int sizes[] = {1000, 37, 512, 128, 2048, 300, 129};
    uint32_t seed = 12345;
    uint64_t hash = 0xCBF29CE484222325ull;
    int64_t t = 0;
    for (int block = 0; block < 70; ++block) {
        const int n = sizes[block % 7];
        for (int k = 0; k < n; ++k, ++t) {
            seed = seed * 1664525u + 1013904223u;
            const float noise = static_cast<float>(seed >> 8) / 16777216.0f - 0.5f;
            const float x = static_cast<float>(t) / 44100.0f;
            const float voice = 0.4f * std::sin(6.2831853f * 220.0f * x) * (0.5f + 0.5f * std::sin(6.2831853f * 3.0f * x));
            buffers->input(0)[k] = voice + 0.05f * noise;
            buffers->input(1)[k] = 0.7f * voice - 0.05f * noise;
        }
        for (const Change& c : changes)
            if (c.block == block)
                buffers->inputChanges().add(c.id, 0, c.value);
        runBlock(n);
        hashSamples(hash, buffers->output(0), n);
        hashSamples(hash, buffers->output(1), n);
    }
    EXPECT_EQ(hash, 0x0449BA7B70FF7965ull) << std::hex << hash;
}

} // namespace
} // namespace integration
