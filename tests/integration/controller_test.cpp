#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <pluginterfaces/base/ustring.h>
#include <pluginterfaces/gui/iplugview.h>
#include <pluginterfaces/vst/ivstunits.h>
#include <public.sdk/source/common/memorystream.h>

#include "plugin_fixture.h"

namespace integration {
namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;

using ControllerTest = PluginTest;

std::string narrow(const char16* text)
{
    char buffer[256] = {};
    UString(const_cast<char16*>(text), 128).toAscii(buffer, sizeof(buffer));
    return buffer;
}

tresult componentState(IEditController* controller, const std::vector<float>& values)
{
    const std::vector<uint8_t> bytes = floatBytes(values);
    MemoryStream stream;
    int32 written = 0;
    if (!bytes.empty())
        stream.write(const_cast<uint8_t*>(bytes.data()), static_cast<int32>(bytes.size()), &written);
    stream.seek(0, IBStream::kIBSeekSet, nullptr);
    return controller->setComponentState(&stream);
}

TEST_F(ControllerTest, PublishesTheNineParameters)
{
    ASSERT_TRUE(parametersComplete()) << "the controller lacks a parameter";
    // The defaults are the values the processor starts with, so a host's
    // reset to default restores the start-up sound.
    struct Expected {
        const char* title;
        const char* units;
        double defaultValue;
    };
    const Expected expected[] = {
        {"Mix", "", 0.8},          {"Intensity", "dB", 0.575}, {"Volume", "dB", 0.4},
        {"Res N", "ms", 1.0},      {"Res W", "ms", 0.592717}, {"Frequency", "us", 0.725364},
        {"Preset", "", 0.0},       {"Save", "", 0.0},         {"Model", "", 0.0},
    };
    ASSERT_EQ(controller()->getParameterCount(), kParamCount + 1);
    for (int32 i = 0; i < kParamCount; ++i) {
        SCOPED_TRACE(i);
        ParameterInfo info = {};
        ASSERT_EQ(controller()->getParameterInfo(i, info), kResultOk);
        EXPECT_EQ(info.id, static_cast<ParamID>(i));
        EXPECT_EQ(narrow(info.title), expected[i].title);
        EXPECT_EQ(narrow(info.shortTitle), "");
        EXPECT_EQ(narrow(info.units), expected[i].units);
        // Preset is the program change: its four slots are the host's programs.
        const bool program = i == 6;
        EXPECT_EQ(info.stepCount, program ? 3 : 0);
        EXPECT_NEAR(info.defaultNormalizedValue, expected[i].defaultValue, 1e-6);
        EXPECT_NEAR(info.defaultNormalizedValue, kFreshState[i], 1e-6);
        EXPECT_GE(info.defaultNormalizedValue, 0.0);
        EXPECT_LE(info.defaultNormalizedValue, 1.0);
        EXPECT_EQ(info.unitId, kRootUnitId);
        EXPECT_EQ(info.flags, ParameterInfo::kCanAutomate | (program ? ParameterInfo::kIsProgramChange : 0));
    }

    // The host's bypass comes after the nine.
    ParameterInfo bypass = {};
    ASSERT_EQ(controller()->getParameterInfo(kParamCount, bypass), kResultOk);
    EXPECT_EQ(bypass.id, static_cast<ParamID>(kBypassId));
    EXPECT_EQ(narrow(bypass.title), "Bypass");
    EXPECT_EQ(bypass.stepCount, 1);
    EXPECT_EQ(bypass.defaultNormalizedValue, 0.0);
    EXPECT_EQ(bypass.flags, ParameterInfo::kCanAutomate | ParameterInfo::kIsBypass);
}

TEST_F(ControllerTest, StringsAndConversions)
{
    ASSERT_TRUE(parametersComplete()) << "the controller lacks a parameter";
    struct Display {
        ParamID id;
        double value;
        const char* text;
    };
    const Display displays[] = {{0, 0.8, "0.80"}, {1, 0.575, "3"}, {5, 0.5, "32"}, {8, 0.6, "Cosmic Interference"},
                               {8, 0.0, "Rirer Odo"}, {8, 1.0, "Pixel Dancer"}};
    for (const Display& d : displays) {
        String128 text = {};
        ASSERT_EQ(controller()->getParamStringByValue(d.id, d.value, text), kResultOk);
        EXPECT_EQ(narrow(text), d.text) << d.id;
    }

    struct Parse {
        ParamID id;
        const char* text;
        double value;
    };
    // Model takes its names, in any case, and the number hosts stored before.
    const Parse parses[] = {{2, "35", 1.0},         {3, "1000", 1.0},  {1, "3", 0.575},
                            {8, "Rusty Tin", 0.25}, {8, "PIXEL DANCER", 1.0}, {8, "3", 0.75}};
    for (const Parse& p : parses) {
        String128 text = {};
        UString(text, 128).fromAscii(p.text);
        ParamValue value = -1;
        ASSERT_EQ(controller()->getParamValueByString(p.id, text, value), kResultOk);
        EXPECT_NEAR(value, p.value, 1e-6) << p.id;
    }

    EXPECT_EQ(controller()->normalizedParamToPlain(8, 0.6), 2.0);
    EXPECT_EQ(controller()->normalizedParamToPlain(5, 0.5), 32.0);
    EXPECT_FLOAT_EQ(static_cast<float>(controller()->plainParamToNormalized(1, 3.0)), 0.575f);
}

TEST_F(ControllerTest, AdoptsTheProcessorState)
{
    ASSERT_TRUE(parametersComplete()) << "the controller lacks a parameter";
    const std::vector<float> full(kFreshState, kFreshState + kStateFloats);
    EXPECT_EQ(componentState(controller(), full), kResultOk);
    for (int32 i = 0; i < kParamCount; ++i)
        EXPECT_NEAR(controller()->getParamNormalized(static_cast<ParamID>(i)), kFreshState[i], 1e-6) << i;

    const std::vector<float> four = {0.1f, 0.2f, 0.3f, 0.4f};
    EXPECT_EQ(componentState(controller(), four), kResultFalse);
    for (int32 i = 0; i < kParamCount; ++i)
        EXPECT_NEAR(controller()->getParamNormalized(static_cast<ParamID>(i)), i < 4 ? four[i] : kFreshState[i], 1e-6)
            << i;

    EXPECT_EQ(controller()->setComponentState(nullptr), kResultFalse);
}

TEST_F(ControllerTest, SetParamNormalized)
{
    ASSERT_TRUE(parametersComplete()) << "the controller lacks a parameter";
    EXPECT_EQ(controller()->setParamNormalized(kParamCount + 1, 0.5), kInvalidArgument);
    EXPECT_EQ(controller()->setParamNormalized(0, 1.5), kResultTrue);
    EXPECT_EQ(controller()->getParamNormalized(0), 1.0);
    EXPECT_EQ(controller()->setParamNormalized(0, 0.25), kResultTrue);
    EXPECT_EQ(controller()->getParamNormalized(0), 0.25);
}

TEST_F(ControllerTest, NonFiniteValuesAreIgnored)
{
    ASSERT_TRUE(parametersComplete()) << "the controller lacks a parameter";
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    ASSERT_EQ(controller()->setParamNormalized(0, 0.25), kResultTrue);
    for (double bad : {nan, inf, -inf}) {
        EXPECT_EQ(controller()->setParamNormalized(0, bad), kResultFalse) << bad;
        EXPECT_EQ(controller()->getParamNormalized(0), 0.25) << bad;
    }

    // In a component state the non-finite slots keep their values, the others are adopted.
    std::vector<float> values(kFreshState, kFreshState + kStateFloats);
    // (Preset and Save left alone: a write of Preset would load a slot.)
    for (int32 i = 0; i < kParamCount; ++i) {
        if (i != 6 && i != 7) {
            ASSERT_EQ(controller()->setParamNormalized(static_cast<ParamID>(i), 0.5), kResultTrue);
        }
    }
    values[1] = std::numeric_limits<float>::quiet_NaN();
    values[4] = std::numeric_limits<float>::infinity();
    values[5] = -std::numeric_limits<float>::infinity();
    EXPECT_EQ(componentState(controller(), values), kResultOk);
    for (int32 i = 0; i < kParamCount; ++i) {
        const bool bad = i == 1 || i == 4 || i == 5;
        EXPECT_NEAR(controller()->getParamNormalized(static_cast<ParamID>(i)), bad ? 0.5 : kFreshState[i], 1e-6)
            << i;
    }
}

TEST_F(ControllerTest, IndexesAndIdsOutsideTheTableAreInvalidArguments)
{
    ASSERT_TRUE(parametersComplete()) << "the controller lacks a parameter";
    IEditController* c = controller();
    for (int32 index : {-1, kParamCount + 1, kParamCount + 2, 1 << 30, std::numeric_limits<int32>::min(),
                        std::numeric_limits<int32>::max()}) {
        SCOPED_TRACE(index);
        ParameterInfo info = {};
        EXPECT_EQ(c->getParameterInfo(index, info), kInvalidArgument);
    }

    String128 text = {};
    UString(text, 128).fromAscii("3");
    for (ParamID id : {static_cast<ParamID>(kParamCount + 1), 100u, 1u << 30, 0xFFFFFFFFu}) {
        SCOPED_TRACE(id);
        String128 out = {};
        EXPECT_EQ(c->getParamStringByValue(id, 0.5, out), kInvalidArgument);
        ParamValue value = 0.25;
        EXPECT_EQ(c->getParamValueByString(id, text, value), kInvalidArgument);
        EXPECT_EQ(value, 0.25);
        EXPECT_EQ(c->setParamNormalized(id, 0.5), kInvalidArgument);
        EXPECT_EQ(c->getParamNormalized(id), 0.0);
        EXPECT_EQ(c->normalizedParamToPlain(id, 0.5), 0.5);
        EXPECT_EQ(c->plainParamToNormalized(id, 0.5), 0.5);
    }

    // Known ids with missing or unusable arguments.
    ParamValue value = 0.25;
    EXPECT_EQ(c->getParamValueByString(1, nullptr, value), kInvalidArgument);
    EXPECT_EQ(c->getParamStringByValue(1, 0.5, nullptr), kInvalidArgument);
    String128 out = {};
    EXPECT_EQ(c->getParamStringByValue(1, std::numeric_limits<double>::quiet_NaN(), out), kInvalidArgument);
    EXPECT_EQ(c->getParamStringByValue(1, 0.575, out), kResultOk);
    EXPECT_EQ(narrow(out), "3");
}

TEST_F(ControllerTest, OnlyTheEditorViewIsOffered)
{
    // Hosts often create a view and release it without ever attaching it.
    for (int i = 0; i < 2; ++i) {
        IPlugView* view = controller()->createView("editor");
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->isPlatformTypeSupported(kPlatformTypeX11EmbedWindowID), kResultTrue);
        view->release();
    }
    EXPECT_EQ(controller()->createView("view"), nullptr);
    EXPECT_EQ(controller()->createView(nullptr), nullptr);
    EXPECT_EQ(controller()->createView(""), nullptr);
}

TEST_F(ControllerTest, HasNoStateOfItsOwn)
{
    MemoryStream stream;
    EXPECT_EQ(controller()->getState(&stream), kNotImplemented);
    EXPECT_EQ(controller()->setState(&stream), kNotImplemented);
}

} // namespace
} // namespace integration
