// The built library, loaded once per test process, and effects made from it
// through the VST 2 entry.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "sdk/vst2_abi.h"
#include "vst2_host.h"

namespace vst2test {

constexpr int kTrumblexParams = 9;
constexpr int kMix = 0;
constexpr int kVolume = 2;
constexpr int kPreset = 6;
constexpr int kSave = 7;
constexpr int kModel = 8;

host::Vst2Library* library();
host::Vst2EntryProc entry(const char* name = "VSTPluginMain");

class Vst2Test : public ::testing::Test {
protected:
    void SetUp() override;
    // A new effect, opened; fails the test when there is none.
    std::unique_ptr<host::Vst2Effect> makeEffect();
};

// Deterministic noise in [-0.5, 0.5), different for every seed.
std::vector<float> noise(size_t length, unsigned seed);

using Channels = std::vector<std::vector<float>>;
struct ParamValue {
    int id;
    float value;
};

// The same library driven through its VST 3 interfaces: stereo input in
// blocks of blockSize, the given values applied with the first block. Empty
// when the plug-in cannot be loaded that way.
Channels renderVst3(const Channels& input, int blockSize, const std::vector<ParamValue>& values);

// Through the VST 2 face, the same way.
Channels renderVst2(host::Vst2Effect& effect, const Channels& input, int blockSize,
                    const std::vector<ParamValue>& values);

bool silent(const Channels& channels);

// "Preset" slot (1..4) as a normalised value.
inline float presetValue(int slot)
{
    return static_cast<float>(slot - 1) / 3.f;
}

} // namespace vst2test
