// trumblex44-render --list: what the host learns from the controller.

#include <gtest/gtest.h>

#include "render_tool.h"

namespace {

TEST(RenderList, ListsTheParametersWithRangesUnitsAndStartValues)
{
    tool_listing_t listing;
    ASSERT_TRUE(read_listing(listing));
    // title, min, max, unit, default: the start values come from the
    // processor's state, read back through the controller.
    const std::vector<std::vector<std::string>> expected = {
        {"Mix", "0", "1", "-", "0.80"},
        {"Intensity", "-20", "20", "dB", "3"},
        {"Volume", "-20", "20", "dB", "-4"},
        {"Res N", "1", "1000", "ms", "1000"},
        {"Res W", "1", "1000", "ms", "60"},
        {"Frequency", "1", "1000", "us", "150"},
        {"Preset", "1", "4", "-", "1"},
        {"Save", "0", "1", "-", "0"},
        {"Model", "0", "4", "-", "Rirer Odo"},
        // The host's bypass of the VST faces: --set Bypass=1 renders the input dry.
        {"Bypass", "0", "1", "-", "Off"},
    };
    EXPECT_EQ(listing.params, expected);
}

TEST(RenderList, ListsFiveModelsAndTheLatency)
{
    tool_listing_t listing;
    ASSERT_TRUE(read_listing(listing));
    const std::vector<std::string> expected = {
        "Rirer Odo", "Rusty Tin", "Cosmic Interference", "Cosmic Defect", "Pixel Dancer",
    };
    EXPECT_EQ(listing.models, expected);
    EXPECT_GE(listing.latency, 0);
    EXPECT_GE(listing.tail, 0);
}

TEST(RenderList, HelpGoesToStandardOutput)
{
    const tool_run_t run = run_render({"--help"});
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.out.find("Usage: trumblex44-render [OPTION]... IN OUT"), std::string::npos);
    EXPECT_EQ(run.err, "");
}

} // namespace
