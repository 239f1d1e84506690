// What VST 3 hosts offer around the nine parameters: the preset slots as one
// program list, and the host's bypass.
#include <pluginterfaces/base/ustring.h>
#include <pluginterfaces/vst/ivstunits.h>

#include "plugin_fixture.h"

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace integration {
namespace {

using ProgramsTest = PluginTest;
using BypassTest = PluginTest;

// Converts a host UTF-16 name to ASCII through UString, reading at most the 128 characters a
// String128 holds; the zeroed buffer keeps the result terminated.
std::string narrow(const TChar* text)
{
    char out[128] = {};
    UString(const_cast<TChar*>(text), 128).toAscii(out, sizeof out);
    return out;
}

TEST_F(ProgramsTest, TheSlotsAreTheRootUnitsProgramList)
{
    ASSERT_TRUE(parametersComplete()) << "the controller lacks a parameter";
    FUnknownPtr<IUnitInfo> units(controller());
    ASSERT_TRUE(units) << "no IUnitInfo";
    // Exactly one unit exists, the root, so indices 1 and -1 must both be refused.
    ASSERT_EQ(units->getUnitCount(), 1);
    UnitInfo unit = {};
    ASSERT_EQ(units->getUnitInfo(0, unit), kResultTrue);
    EXPECT_EQ(unit.id, kRootUnitId);
    EXPECT_EQ(unit.parentUnitId, kNoParentUnitId);
    EXPECT_EQ(units->getUnitInfo(1, unit), kResultFalse);
    EXPECT_EQ(units->getUnitInfo(-1, unit), kResultFalse);

    ASSERT_EQ(units->getProgramListCount(), 1);
    ProgramListInfo list = {};
    ASSERT_EQ(units->getProgramListInfo(0, list), kResultTrue);
    // The root unit points at the only program list, which ties the slots to that unit.
    EXPECT_EQ(list.id, unit.programListId);
    ASSERT_EQ(list.programCount, 4);
    const char* const names[] = {"1 Rirer Odo", "2 Rusty Tin", "3 Cosmic Defect", "4 Pixel Dancer"};
    for (int32 i = 0; i < 4; ++i) {
        String128 name = {};
        ASSERT_EQ(units->getProgramName(list.id, i, name), kResultTrue);
        EXPECT_EQ(narrow(name), names[i]);
    }
    String128 name = {};
    EXPECT_EQ(units->getProgramName(list.id, 4, name), kResultFalse);
    // Index 4 is one past the four slots, and list.id + 1 names no list, so both lookups fail.
    EXPECT_EQ(units->getProgramName(list.id + 1, 0, name), kResultFalse);

    // Preset is the program change: program i is its value i / 3.
    ParameterInfo preset = {};
    ASSERT_EQ(controller()->getParameterInfo(6, preset), kResultOk);
    EXPECT_TRUE(preset.flags & ParameterInfo::kIsProgramChange);
    // Four programs mean three steps, so the normalized values 0, 1/3, 2/3 and 1 each select one
    // slot.
    EXPECT_EQ(preset.stepCount + 1, list.programCount);
    EXPECT_EQ(preset.unitId, unit.id);
    // 2/3 is program index 2, and its plain value 3 matches the slot's leading number in "3 Cosmic
    // Defect".
    EXPECT_EQ(controller()->normalizedParamToPlain(6, 2.0 / 3.0), 3.0);
}

// The controller follows a program change at once, as the processor does,
// and one that names the program in place changes nothing.
TEST_F(ProgramsTest, TheControllerLoadsAChangedProgramOnly)
{
    ASSERT_TRUE(parametersComplete()) << "the controller lacks a parameter";
    controller()->setParamNormalized(0, 0.1);
    // Preset 0.0 names the program already in place, so the 0.1 set just before must survive.
    controller()->setParamNormalized(6, 0.0);
    EXPECT_DOUBLE_EQ(controller()->getParamNormalized(0), 0.1);
    // 2/3 loads slot 3, which puts parameters 0 and 8 at 0.75.
    controller()->setParamNormalized(6, 2.0 / 3.0);
    EXPECT_NEAR(controller()->getParamNormalized(0), 0.75, 1e-6);
    EXPECT_NEAR(controller()->getParamNormalized(8), 0.75, 1e-6);
    controller()->setParamNormalized(0, 0.1);
    // The same program again is no change, so the 0.1 set by hand stays.
    controller()->setParamNormalized(6, 2.0 / 3.0);
    EXPECT_DOUBLE_EQ(controller()->getParamNormalized(0), 0.1);
}

TEST_F(BypassTest, PassesTheInputDelayedByTheLatencyAndLeavesTheState)
{
    ASSERT_TRUE(parametersComplete()) << "the controller lacks a parameter";
    start();
    const std::vector<float> before = state();
    // A positive latency is required, or the delay check below would pass trivially.
    const int32 latency = static_cast<int32>(processor()->getLatencySamples());
    ASSERT_GT(latency, 0);
    // Bypass arrives at offset 0, so every sample of the first block is already bypassed.
    buffers->inputChanges().add(kBypassId, 0, 1.0);
    std::vector<float> in;
    std::vector<float> out;
    for (int block = 0; block < 8; ++block) {
        for (int32 k = 0; k < 1000; ++k) {
            // Each sample is a distinct value from -1 to 1 in steps of 0.001; sample 1 gives 7919
            // % 2001 = 1916, which is 0.916.
            const float v = static_cast<float>(((block * 1000 + k) * 7919) % 2001 - 1000) / 1000.0f;
            buffers->input(0)[k] = v;
            buffers->input(1)[k] = -v;
            in.push_back(v);
        }
        runBlock(1000);
        out.insert(out.end(), buffers->output(0), buffers->output(0) + 1000);
        for (int32 k = 0; k < 1000; ++k)
            ASSERT_EQ(buffers->output(1)[k], -buffers->output(0)[k]);
    }
    // The delay line starts silent, so the first latency samples are exact zeros.
    for (int32 n = 0; n < latency; ++n)
        ASSERT_EQ(out[static_cast<size_t>(n)], 0.0f) << n;
    // Exact equality: bypass returns the input's bits unchanged, only shifted by the latency.
    for (size_t n = static_cast<size_t>(latency); n < out.size(); ++n)
        ASSERT_EQ(out[n], in[n - static_cast<size_t>(latency)]) << n;
    EXPECT_EQ(static_cast<int32>(processor()->getLatencySamples()), latency);
    EXPECT_EQ(state(), before) << "the bypass is the host's, not the state's";
}

} // namespace
} // namespace integration
