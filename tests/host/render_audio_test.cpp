// Rendering real files through the built bundle. The output keeps the input's
// format, sample rate and channels and holds input frames + the reported tail;
// the reported latency is removed, so output frame n belongs to input frame n.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <regex>
#include <sstream>

#include <gtest/gtest.h>

#include "render_tool.h"

namespace {

// Gains ramp from their start values to the new ones (100 ms at most for a
// fixed-time ramp); one second in, every ramp has settled.
constexpr sf_count_t kSettled = 44100;

struct format_case_t {
    const char* name;
    int format;
    int sampleRate;
    int channels;
    sf_count_t frames;
};

bool all_nine_parameters(const tool_listing_t& listing)
{
    // The nine and the host's bypass.
    return listing.params.size() == 10;
}

// Largest difference from frame `from` on; infinite when the shapes differ.
double max_difference(const sound_t& a, const sound_t& b, sf_count_t from)
{
    if (a.info.channels != b.info.channels || a.samples.size() != b.samples.size())
        return std::numeric_limits<double>::infinity();
    double worst = 0;
    for (size_t i = static_cast<size_t>(from * a.info.channels); i < a.samples.size(); ++i)
        worst = std::max(worst, std::fabs(static_cast<double>(a.samples[i]) - b.samples[i]));
    return worst;
}

class RenderAudio : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(read_listing(listing)); }

    // Renders in.wav (written from sound) with extra arguments into out.wav.
    bool render(const sound_t& sound, const std::vector<std::string>& extra, sound_t& out,
                const char* input = "in.wav", const char* output = "out.wav")
    {
        if (!write_sound(dir.file(input), sound)) {
            ADD_FAILURE() << "cannot write the test input";
            return false;
        }
        std::vector<std::string> args = {dir.file(input), dir.file(output), "--quiet"};
        args.insert(args.end(), extra.begin(), extra.end());
        const tool_run_t run = run_render(args);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        return run.status == 0 && read_sound(dir.file(output), out);
    }

    tool_listing_t listing;
    ScratchDir dir;
};

TEST_F(RenderAudio, KeepsFormatRateChannelsAndLength)
{
    // Input and output share the extension, so the output keeps the input's format.
    const format_case_t cases[] = {
        {"16-bit stereo WAV", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, 3000},
        {"float mono WAV", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 48000, 1, 2049},
        {"24-bit stereo FLAC", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 22050, 2, 5000},
        {"16-bit mono AIFF", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 96000, 1, 777},
        {"one frame", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, 1},
        {"empty file", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1, 0},
    };
    for (const format_case_t& c : cases) {
        SCOPED_TRACE(c.name);
        const int major = c.format & SF_FORMAT_TYPEMASK;
        const std::string extension = major == SF_FORMAT_FLAC ? ".flac" : major == SF_FORMAT_AIFF ? ".aiff" : ".wav";
        const std::string input = "in" + extension, output = "out" + extension;
        sound_t out;
        ASSERT_TRUE(render(make_test_sound(c.format, c.sampleRate, c.channels, c.frames), {}, out, input.c_str(),
                           output.c_str()));
        EXPECT_EQ(out.info.format, c.format);
        EXPECT_EQ(out.info.samplerate, c.sampleRate);
        EXPECT_EQ(out.info.channels, c.channels);
        // The listing's tail is at 44.1 kHz; the release lasts as long in seconds at every rate.
        const double tail = static_cast<double>(listing.tail) * c.sampleRate / 44100.0;
        EXPECT_NEAR(static_cast<double>(out.info.frames), c.frames + tail, 0.02 * tail);
        bool finite = true, sounding = false;
        for (float v : out.samples) {
            finite = finite && std::isfinite(v);
            sounding = sounding || v != 0.0f;
        }
        EXPECT_TRUE(finite);
        EXPECT_EQ(sounding, c.frames > 0);
        EXPECT_EQ(dir.names(), (std::set<std::string>{input, output}));
        std::remove(dir.file(input).c_str());
        std::remove(dir.file(output).c_str());
    }
}

TEST_F(RenderAudio, ReplacesAnExistingOutput)
{
    sound_t first, second;
    ASSERT_TRUE(render(make_test_sound(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, 4000), {}, first));
    ASSERT_TRUE(render(make_test_sound(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1, 1000), {}, second));
    EXPECT_EQ(second.info.channels, 1);
    EXPECT_EQ(second.info.frames, 1000 + listing.tail);
    EXPECT_EQ(dir.names(), (std::set<std::string>{"in.wav", "out.wav"}));
}

TEST_F(RenderAudio, DryAtUnityGainEqualsTheInputFromTheFirstSample)
{
    if (!all_nine_parameters(listing))
        GTEST_SKIP() << "the chain registers " << listing.params.size() << " of nine parameters";
    const struct {
        const char* name;
        int channels;
        int sampleRate;
        std::vector<std::string> args;
    } cases[] = {
        {"stereo", 2, 44100, {"--set", "Mix=0", "--set", "Volume=0"}},
        {"mono", 1, 44100, {"--set", "Mix=0", "--set", "Volume=0"}},
        {"lowest rate", 2, 8000, {"--set", "Mix=0", "--set", "Volume=0"}},
        {"highest rate", 1, 192000, {"--set", "Mix=0", "--set", "Volume=0"}},
        // --set wins over the preset it follows.
        {"after preset 2", 2, 44100, {"--set", "Mix=0", "--preset", "2", "--set", "volume=0"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const sound_t in = make_test_sound(SF_FORMAT_WAV | SF_FORMAT_FLOAT, c.sampleRate, c.channels, 3000);
        sound_t out;
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--tail", "0"});
        ASSERT_TRUE(render(in, args, out));
        EXPECT_EQ(out.info.frames, in.info.frames);
        EXPECT_EQ(max_difference(in, out, 0), 0.0);
    }
}

TEST_F(RenderAudio, SettingsReachTheProcessor)
{
    if (!all_nine_parameters(listing))
        GTEST_SKIP() << "the chain registers " << listing.params.size() << " of nine parameters";
    const sound_t in = make_test_sound(SF_FORMAT_WAV | SF_FORMAT_FLOAT, 44100, 2, 2 * kSettled);
    sound_t plain, rusty, byName, preset3, explicit3;
    ASSERT_TRUE(render(in, {}, plain, "in.wav", "plain.wav"));
    ASSERT_TRUE(render(in, {"--model", "1"}, rusty, "in.wav", "rusty.wav"));
    ASSERT_TRUE(render(in, {"--model", "rusty-tin"}, byName, "in.wav", "name.wav"));
    EXPECT_GT(max_difference(plain, rusty, kSettled), 1e-3);
    EXPECT_EQ(max_difference(rusty, byName, 0), 0.0);

    // Slot 3 holds Mix 0.75, Intensity 0, Volume 0, Res N 75, Res W 47,
    // Frequency 30 and "Cosmic Defect"; loading it equals setting them.
    ASSERT_TRUE(render(in, {"--preset", "3"}, preset3, "in.wav", "preset.wav"));
    ASSERT_TRUE(render(in,
                       {"--set", "Mix=0.75", "--set", "Intensity=0", "--set", "Volume=0", "--set",
                        "Res N=75", "--set", "Res W=47", "--set", "Frequency=30", "--model",
                        "Cosmic Defect"},
                       explicit3, "in.wav", "explicit.wav"));
    EXPECT_GT(max_difference(plain, preset3, kSettled), 1e-3);
    EXPECT_EQ(max_difference(preset3, explicit3, 0), 0.0);
}

TEST_F(RenderAudio, ProgressBarOnlyOnATerminal)
{
    ASSERT_TRUE(write_sound(dir.file("in.wav"),
                            make_test_sound(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, 3 * 44100)));
    const std::string in = dir.file("in.wav"), out = dir.file("out.wav");

    const tool_run_t shown = run_render_on_terminal({in, out});
    EXPECT_EQ(shown.status, 0) << shown.err;
    EXPECT_NE(shown.err.find("rendering ["), std::string::npos) << shown.err;
    EXPECT_NE(shown.err.find("] 100%"), std::string::npos) << shown.err;
    // The bar is erased before the summary line.
    EXPECT_NE(shown.err.find("\r\033[Ktrumblex44-render: " + out), std::string::npos) << shown.err;

    const tool_run_t quiet = run_render_on_terminal({in, out, "--quiet"});
    EXPECT_EQ(quiet.status, 0);
    EXPECT_EQ(quiet.err, "");

    const tool_run_t piped = run_render({in, out});
    EXPECT_EQ(piped.status, 0);
    EXPECT_EQ(piped.err.find("rendering ["), std::string::npos);
    EXPECT_EQ(text_lines(piped.err).size(), 1u) << piped.err;
}

} // namespace

TEST_F(RenderAudio, TailOptionSetsTheSilenceAfterTheInput)
{
    const sound_t in = make_test_sound(SF_FORMAT_WAV | SF_FORMAT_FLOAT, 44100, 2, 2 * kSettled);
    const struct {
        const char* name;
        std::vector<std::string> args;
        sf_count_t tail;
    } cases[] = {
        {"the reported tail", {}, listing.tail},
        {"none", {"--tail", "0"}, 0},
        {"half a second", {"--tail", "0.5"}, 22050},
        {"in the --tail= form", {"--tail=.01"}, 441},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = {"--set", "Mix=0", "--set", "Volume=0"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        sound_t out;
        ASSERT_TRUE(render(in, args, out));
        ASSERT_EQ(out.info.frames, in.info.frames + c.tail);
        // Dry at unity: the input, then silence.
        sound_t head = out;
        head.samples.resize(in.samples.size());
        EXPECT_EQ(max_difference(in, head, 0), 0.0);
        for (size_t i = in.samples.size(); i < out.samples.size(); ++i)
            ASSERT_EQ(out.samples[i], 0.0f) << "sample " << i;
    }
}

// At the extreme settings the reported tail is a safe bound of about 100 s
// while the sound dies away within seconds: the render ends a second after
// the output fell below -120 dBFS, and is the start of the full-tail render.
TEST_F(RenderAudio, EndsASecondAfterTheSoundFallsSilent)
{
    if (!all_nine_parameters(listing))
        GTEST_SKIP() << "the chain registers " << listing.params.size() << " of nine parameters";
    constexpr int kRate = 44100;
    constexpr float kQuiet = 1e-6f;
    const sound_t in = make_test_sound(SF_FORMAT_WAV | SF_FORMAT_FLOAT, kRate, 2, kRate / 2);
    const std::vector<std::string> extreme = {"--model", "Cosmic Defect", "--set", "Res W=1000", "--set",
                                              "Intensity=20"};
    sound_t ended, forced;
    ASSERT_TRUE(render(in, extreme, ended, "in.wav", "ended.wav"));
    std::vector<std::string> args = extreme;
    args.insert(args.end(), {"--tail", "100"});
    ASSERT_TRUE(render(in, args, forced, "in.wav", "forced.wav"));
    ASSERT_EQ(forced.info.frames, in.info.frames + 100 * kRate);

    // The tail is cut short, but not before the sound has rung on.
    ASSERT_GT(ended.info.frames, in.info.frames + kRate);
    ASSERT_LT(ended.info.frames, forced.info.frames / 2);
    const size_t end = ended.samples.size();
    EXPECT_TRUE(std::equal(ended.samples.begin(), ended.samples.end(), forced.samples.begin()));
    // The last second is quiet, the sample before it is not, and nothing after it sounds again.
    const size_t quietFrom = end - static_cast<size_t>(kRate) * 2;
    EXPECT_GE(std::max(std::fabs(ended.samples[quietFrom - 1]), std::fabs(ended.samples[quietFrom - 2])), kQuiet);
    for (size_t i = quietFrom; i < forced.samples.size(); ++i)
        ASSERT_LT(std::fabs(forced.samples[i]), kQuiet) << "sample " << i;
}

// A render of a quiet file adds no more than the second that shows the quiet.
TEST_F(RenderAudio, QuietInputEndsWithTheInput)
{
    sound_t in = make_test_sound(SF_FORMAT_WAV | SF_FORMAT_FLOAT, 44100, 1, 3 * 44100);
    std::fill(in.samples.begin(), in.samples.end(), 0.0f);
    sound_t out;
    ASSERT_TRUE(render(in, {}, out));
    EXPECT_EQ(out.info.frames, in.info.frames);
    for (float v : out.samples)
        ASSERT_EQ(v, 0.0f);
}

// The LV2 face's port symbols name the parameters on the command line too, as
// the PipeWire config and LV2 sessions name them; Model takes a name.
TEST_F(RenderAudio, SetTakesLv2SymbolsAndModelNames)
{
    std::ifstream ttl(TRUMBLEX44_LV2_TTL);
    ASSERT_TRUE(ttl) << TRUMBLEX44_LV2_TTL;
    std::stringstream text;
    text << ttl.rdbuf();
    const std::string description = text.str();
    const std::regex port("lv2:symbol \"([a-z0-9_]+)\" ;\\s*lv2:name \"([^\"]+)\"");
    const sound_t in = make_test_sound(SF_FORMAT_WAV | SF_FORMAT_FLOAT, 44100, 2, 4000);
    int named = 0;
    for (std::sregex_iterator it(description.begin(), description.end(), port), end; it != end; ++it) {
        const std::string symbol = (*it)[1], title = (*it)[2];
        const auto param = std::find_if(listing.params.begin(), listing.params.end(),
                                        [&](const std::vector<std::string>& p) { return p[0] == title; });
        if (param == listing.params.end())
            continue; // a port of the LV2 face alone, as the host's bypass
        SCOPED_TRACE(symbol + " for " + title);
        ++named;
        const std::string value = (*param)[2]; // its maximum, away from the start value
        sound_t bySymbol, byTitle;
        ASSERT_TRUE(render(in, {"--set", symbol + "=" + value}, bySymbol, "in.wav", "symbol.wav"));
        ASSERT_TRUE(render(in, {"--set", title + "=" + value}, byTitle, "in.wav", "title.wav"));
        EXPECT_EQ(max_difference(bySymbol, byTitle, 0), 0.0);
    }
    EXPECT_EQ(named, 7);

    sound_t byName, byNumber, byOption;
    ASSERT_TRUE(render(in, {"--set", "Model=Rusty Tin"}, byName, "in.wav", "name.wav"));
    ASSERT_TRUE(render(in, {"--set", "model=1"}, byNumber, "in.wav", "number.wav"));
    ASSERT_TRUE(render(in, {"--model", "rusty-tin"}, byOption, "in.wav", "option.wav"));
    EXPECT_EQ(max_difference(byName, byNumber, 0), 0.0);
    EXPECT_EQ(max_difference(byName, byOption, 0), 0.0);
}
