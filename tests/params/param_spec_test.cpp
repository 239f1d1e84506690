#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

#include "params/params.h"

namespace {

struct Record {
    CParamSpec& (*get)();
    const char* title;
    float min;
    float max;
    float start; // normalised preset-1 value
};

const Record kRecords[] = {
    {paramMix, "Mix", 0.0f, 1.0f, 0.8f},
    {paramIntensity, "Intensity", -20.0f, 20.0f, 0.575f},
    {paramVolume, "Volume", -20.0f, 20.0f, 0.4f},
    {paramResN, "Res N", 1.0f, 1000.0f, 1.0f},
    {paramResW, "Res W", 1.0f, 1000.0f, 0.592717f},
    {paramFrequency, "Frequency", 1.0f, 1000.0f, 0.725364f},
    {paramPreset, "Preset", 1.0f, 4.0f, 0.0f},
    {paramSave, "Save", 0.0f, 1.0f, 0.0f},
    {paramModel, "Model", 0.0f, 4.0f, 0.0f},
};

} // namespace

TEST(ParamSpec, EndsOfTheRangeAndStartValues)
{
    for (const Record& r : kRecords) {
        const CParamSpec& spec = r.get();
        SCOPED_TRACE(r.title);
        EXPECT_STREQ(spec.title, r.title);
        EXPECT_FLOAT_EQ(spec.toPlain(0.0f), r.min);
        EXPECT_FLOAT_EQ(spec.toPlain(1.0f), r.max);
        EXPECT_NEAR(spec.presetValues[0], r.start, 5e-7);
        EXPECT_EQ(spec.paramId, -1);
        EXPECT_EQ(spec.decimals, std::string(r.title) == "Mix" ? 2 : 0);
        EXPECT_EQ(spec.isPresetable, spec.presetCount == 4);
    }
}

TEST(ParamSpec, GridSnappingKeepsTheLowerValueOnATie)
{
    const CParamSpec& mix = paramMix();
    EXPECT_EQ(mix.toPlain(0.00625f), 0.0f);
    EXPECT_FLOAT_EQ(mix.toPlain(0.5f), 0.5f);
    std::set<float> distinct;
    for (int i = 0; i <= 4000; ++i)
        distinct.insert(mix.toPlain(i / 4000.0f));
    EXPECT_EQ(distinct.size(), 81u);

    EXPECT_EQ(paramIntensity().toPlain(0.5f), 0.0f);
    EXPECT_FLOAT_EQ(paramIntensity().toNormalized(3.0f), 0.575f);
}

TEST(ParamSpec, ClampsOutsideTheRange)
{
    EXPECT_EQ(paramVolume().toPlain(1.2f), 20.0f);
    EXPECT_EQ(paramVolume().toPlain(-0.1f), -20.0f);
    EXPECT_EQ(paramModel().toPlain(0.6f), 2.0f);
}

TEST(ParamSpec, LogGrid)
{
    const CParamSpec& freq = paramFrequency();
    EXPECT_EQ(freq.toPlain(0.5f), 32.0f); // 10^1.5 = 31.62
    EXPECT_FLOAT_EQ(freq.toNormalized(1000.0f), 1.0f);
    EXPECT_NEAR(freq.toNormalized(0.0f), -37.0f / 3.0f, 1e-5); // no clamping
    EXPECT_NEAR(freq.logMax, 3.0f, 1e-6);
    // Every plain integer survives a round trip through the normalised value.
    for (int plain = 1; plain <= 1000; ++plain)
        ASSERT_EQ(freq.toPlain(freq.toNormalized(static_cast<float>(plain))), static_cast<float>(plain));
}

TEST(ParamSpec, LinearMapTo)
{
    const CParamSpec::LinearMap map = paramResN().linearMapTo(100.0f, 1.0f);
    EXPECT_FLOAT_EQ(map.slope, -99.0f / 999.0f);
    EXPECT_FLOAT_EQ(map.intercept, 1.0f + 99.0f / 999.0f * 1000.0f);
    EXPECT_NEAR(map.slope * 1.0f + map.intercept, 100.0f, 1e-4);
    EXPECT_NEAR(map.slope * 1000.0f + map.intercept, 1.0f, 1e-4);
}

TEST(ParamSpec, DecimalsFollowTheStep)
{
    const float none[1] = {0.0f};
    const struct {
        float step;
        int32_t decimals;
    } cases[] = {{1.0f, 0}, {0.5f, 1}, {0.25f, 2}, {0.0125f, 2}, {2.0f, 0}};
    for (const auto& c : cases) {
        CParamSpec spec(0.0f, 10.0f, c.step, none, 1, "t", "s", "", false);
        EXPECT_EQ(spec.decimals, c.decimals) << c.step;
    }
}

TEST(ParamSpec, TextsAndPresets)
{
    const CParamSpec& resN = paramResN();
    EXPECT_STREQ(resN.shortId, "Att1");
    EXPECT_STREQ(resN.unitLabel, "ms");
    EXPECT_EQ(std::u16string(resN.titleW), u"Res N");
    EXPECT_EQ(std::u16string(paramFrequency().unitW), u"us");
    EXPECT_FALSE(paramPreset().isPresetable);
    EXPECT_FALSE(paramSave().isPresetable);
    // Slot 2 of "Intensity" is 9 dB.
    EXPECT_FLOAT_EQ(paramIntensity().presetValues[1], 0.725f);
    EXPECT_FLOAT_EQ(paramModel().presetValues[3], 1.0f);
}
