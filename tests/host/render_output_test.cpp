// What the render tool writes and says about it: the format the output's
// extension names, float samples as computed and clips counted in integer
// formats, the model that plays, read-only outputs and kept permissions,
// and a progress bar that fits the terminal.

#include <sys/stat.h>

#include <cmath>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "render_tool.h"

namespace {

// Reads the whole file as bytes. A file that cannot be opened yields an empty string.
std::string slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class RenderOutputs : public testing::Test {
protected:
    // Writes in as `input` and renders it into `output`; the summary line in run.err.
    tool_run_t render(const sound_t& in, const std::string& input, const std::string& output,
                      const std::vector<std::string>& extra = {})
    {
        // EXPECT, because ASSERT cannot be used in a function that returns a value. The input is
        // rewritten on each call, so repeated renders in one test reuse the same name.
        EXPECT_TRUE(write_sound(dir.file(input), in));
        std::vector<std::string> args = {dir.file(input), dir.file(output)};
        args.insert(args.end(), extra.begin(), extra.end());
        return run_render(args);
    }

    ScratchDir dir;
};

// The extension match ignores case, as "b.FLAC" shows. Float input to FLAC becomes 24-bit. A lossy
// input going to a PCM container becomes 24-bit PCM, and the summary says so. With no extension,
// the input's format is kept.
TEST_F(RenderOutputs, FormatFollowsTheOutputsExtension)
{
    // Each output is read back: the extension names container and codec, and
    // the input's sample format stays where the container takes it.
    const struct {
        const char* name;
        int inputFormat;
        int rate;
        const char* input;
        const char* output;
        int expected;
        const char* said;
    } cases[] = {
        {"WAV to FLAC keeps 24 bit", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 44100, "a.wav", "a.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, "FLAC"},
        {"float WAV to FLAC takes 24 bit", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 44100, "b.wav", "b.FLAC", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, "FLAC"},
        {"FLAC to WAV keeps 16 bit", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100, "c.flac", "c.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, "WAV"},
        {"float WAV to .aif keeps float", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 44100, "d.wav", "d.aif", SF_FORMAT_AIFF | SF_FORMAT_FLOAT, "AIFF"},
        {"WAV to .aiff", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, "e.wav", "e.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, "AIFF"},
        {"float WAV to .w64 keeps float", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 44100, "f.wav", "f.w64", SF_FORMAT_W64 | SF_FORMAT_FLOAT, "W64"},
        {"WAV to .caf", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 44100, "g.wav", "g.caf", SF_FORMAT_CAF | SF_FORMAT_PCM_24, "CAF"},
        {"AIFF to .wav", SF_FORMAT_AIFF | SF_FORMAT_PCM_24, 44100, "h.aiff", "h.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, "WAV"},
        {".ogg is Vorbis", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, "i.wav", "i.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, "Vorbis"},
        {".oga is Vorbis", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, "j.wav", "j.oga", SF_FORMAT_OGG | SF_FORMAT_VORBIS, "Vorbis"},
        {".opus is Opus", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 48000, "k.wav", "k.opus", SF_FORMAT_OGG | SF_FORMAT_OPUS, "Opus"},
        {".mp3 is MPEG Layer III", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, "l.wav", "l.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, "MPEG Layer III"},
        {"MP3 to WAV takes 24 bit PCM", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 44100, "m.mp3", "m.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24,
         "Signed 24 bit PCM in place of the input's MPEG Layer III"},
        {"Opus to FLAC takes 24 bit PCM", SF_FORMAT_OGG | SF_FORMAT_OPUS, 48000, "n.opus", "n.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24,
         "Signed 24 bit PCM in place of the input's Opus"},
        {"MP3 to .mp3 stays MP3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 44100, "o.mp3", "o2.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, "MPEG Layer III"},
        {"no extension keeps the input's", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100, "p.flac", "p", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, "FLAC"},
        {"MP3 without an extension stays MP3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 44100, "q.mp3", "q", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, "MPEG Layer III"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // 6000 stereo frames at the case's rate.
        const tool_run_t run = render(make_test_sound(c.inputFormat, c.rate, 2, 6000), c.input, c.output);
        ASSERT_EQ(run.status, 0) << run.err;
        sound_t out;
        ASSERT_TRUE(read_sound(dir.file(c.output), out));
        EXPECT_EQ(out.info.format, c.expected);
        // The rate and channel count carry over unchanged from the input.
        EXPECT_EQ(out.info.samplerate, c.rate);
        EXPECT_EQ(out.info.channels, 2);
        EXPECT_GT(out.info.frames, 0);
        ASSERT_EQ(text_lines(run.err).size(), 1u) << run.err;
        // The ", " prefix makes the format name match as its own item in the summary line.
        EXPECT_NE(run.err.find(std::string(", ") + c.said), std::string::npos) << run.err;
    }
}

TEST_F(RenderOutputs, FloatKeepsSamplesBeyondFullScaleAndIntegerFormatsCountClips)
{
    // Dry at +20 dB twice over: far beyond full scale.
    const std::vector<std::string> loud = {"--set", "Mix=0", "--set", "Intensity=20", "--set", "Volume=20"};
    const sound_t in = make_test_sound(SF_FORMAT_WAV | SF_FORMAT_FLOAT, 44100, 2, 20000);
    const tool_run_t asFloat = render(in, "in.wav", "float.wav", loud);
    ASSERT_EQ(asFloat.status, 0) << asFloat.err;
    sound_t floats;
    ASSERT_TRUE(read_sound(dir.file("float.wav"), floats));
    // Counts the float samples above full scale. The same input and settings rendered to FLAC must
    // report exactly this many clips, which holds only if renders are repeatable.
    long beyond = 0;
    float peak = 0;
    for (float v : floats.samples) {
        beyond += std::fabs(v) > 1.0f;
        peak = std::max(peak, std::fabs(v));
    }
    // A peak above 2 shows that float output is not clamped.
    EXPECT_GT(peak, 2.0f);
    EXPECT_EQ(asFloat.err.find("clipped"), std::string::npos) << asFloat.err;

    const tool_run_t asInteger = render(in, "in.wav", "int.flac", loud);
    ASSERT_EQ(asInteger.status, 0) << asInteger.err;
    // If beyond is 1234, for example, the summary must contain ", 1234 samples clipped".
    EXPECT_NE(asInteger.err.find(", " + std::to_string(beyond) + " samples clipped"), std::string::npos)
        << asInteger.err << " (expected " << beyond << ")";
    sound_t ints;
    ASSERT_TRUE(read_sound(dir.file("int.flac"), ints));
    // Read back from the integer file, every sample sits within full scale.
    for (float v : ints.samples)
        ASSERT_LE(std::fabs(v), 1.0f);

    // At -20 dB nothing reaches full scale. The 16-bit render below must report that as "no
    // samples clipped", not as a count of 0.
    const tool_run_t quiet = render(in, "in.wav", "quiet.wav", {"--set", "Volume=-20"});
    ASSERT_EQ(quiet.status, 0) << quiet.err;
    const tool_run_t quietInteger = render(make_test_sound(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, 2000),
                                           "in16.wav", "quiet16.wav", {"--set", "Volume=-20"});
    EXPECT_NE(quietInteger.err.find(", no samples clipped"), std::string::npos) << quietInteger.err;
}

TEST_F(RenderOutputs, SummaryNamesTheModelThatPlays)
{
    // Slot 3 holds "Cosmic Defect"; --model comes after it and wins.
    const sound_t in = make_test_sound(SF_FORMAT_WAV | SF_FORMAT_FLOAT, 44100, 2, 44100);
    // Model 4 is "Pixel Dancer", the fifth name in the listing.
    const tool_run_t both = render(in, "in.wav", "both.wav", {"--preset", "3", "--model", "4"});
    ASSERT_EQ(both.status, 0) << both.err;
    EXPECT_NE(both.err.find("model Pixel Dancer"), std::string::npos) << both.err;
    const tool_run_t presetOnly = render(in, "in.wav", "preset.wav", {"--preset", "3"});
    EXPECT_NE(presetOnly.err.find("model Cosmic Defect"), std::string::npos) << presetOnly.err;

    // And the audio is that of --model alone after the preset's other values.
    const tool_run_t direct = render(in, "in.wav", "direct.wav",
                                     {"--set", "Mix=0.75", "--set", "Intensity=0", "--set", "Volume=0", "--set",
                                      "Res N=75", "--set", "Res W=47", "--set", "Frequency=30", "--model", "4"});
    ASSERT_EQ(direct.status, 0) << direct.err;
    sound_t a, b;
    ASSERT_TRUE(read_sound(dir.file("both.wav"), a));
    ASSERT_TRUE(read_sound(dir.file("direct.wav"), b));
    // Exact float equality: loading the preset and then --model must render the same samples as
    // setting each value by hand.
    EXPECT_TRUE(a.samples == b.samples);
}

TEST_F(RenderOutputs, ReadOnlyOutputIsRefusedAndPermissionsAreKept)
{
    const sound_t in = make_test_sound(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, 3000);
    ASSERT_EQ(render(in, "in.wav", "out.wav").status, 0);
    const std::string out = dir.file("out.wav");
    const std::string before = slurp(out);

    // Read-only for everyone. The refused render must leave the bytes unchanged and create no
    // temporary file, so the names are still only the input and the output.
    ASSERT_EQ(chmod(out.c_str(), 0444), 0);
    // -10 dB differs from the first render, so any replacement of the file would be visible in its
    // bytes.
    const tool_run_t refused = render(in, "in.wav", "out.wav", {"--set", "Volume=-10"});
    EXPECT_EQ(refused.status, 2);
    EXPECT_NE(refused.err.find("read-only"), std::string::npos) << refused.err;
    EXPECT_TRUE(slurp(out) == before);
    EXPECT_EQ(dir.names(), (std::set<std::string>{"in.wav", "out.wav"}));

    // Each mode keeps owner write. After the replacement, the new file must carry exactly that
    // mode; 07777 masks out the file-type bits.
    for (mode_t mode : {0640u, 0600u, 0664u}) {
        SCOPED_TRACE(mode);
        ASSERT_EQ(chmod(out.c_str(), mode), 0);
        const tool_run_t replaced = render(in, "in.wav", "out.wav", {"--set", "Volume=-10"});
        EXPECT_EQ(replaced.status, 0) << replaced.err;
        struct stat status{};
        ASSERT_EQ(stat(out.c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 07777, mode);
        // The bytes differ from the first render, so the output really was replaced and not left
        // as it was.
        EXPECT_TRUE(slurp(out) != before);
    }
}

TEST_F(RenderOutputs, ProgressBarFitsTheTerminal)
{
    // 3 × 44100 frames is three seconds at 44.1 kHz.
    ASSERT_TRUE(write_sound(dir.file("in.wav"), make_test_sound(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, 3 * 44100)));
    for (unsigned short columns : {80, 40, 24, 12, 4}) {
        SCOPED_TRACE(columns);
        const tool_run_t run = run_render_on_terminal({dir.file("in.wav"), dir.file("out.wav")}, columns);
        EXPECT_EQ(run.status, 0) << run.err;
        // Every redraw starts at the line's start; none may reach the last column.
        const std::string bar = run.err.substr(0, run.err.rfind("\r\033[K"));
        size_t start = 0;
        // Splits at each '\r'; the text between two carriage returns is one redraw.
        while (start < bar.size()) {
            size_t end = bar.find('\r', start);
            if (end == std::string::npos)
                end = bar.size();
            std::string segment = bar.substr(start, end - start);
            // A redraw may begin with the erase-line escape; it is removed so that only printed
            // characters are counted.
            if (segment.compare(0, 3, "\033[K") == 0)
                segment.erase(0, 3);
            // Strictly less than the width: at 12 columns, every redraw must be 11 characters or
            // fewer.
            EXPECT_LT(segment.size(), columns) << "\"" << segment << "\"";
            EXPECT_EQ(segment.find('\n'), std::string::npos);
            start = end + 1;
        }
        // Only widths of 40 or more must show the finished bar with its percentage; narrower
        // widths are only checked for fitting.
        if (columns >= 40) {
            EXPECT_NE(bar.find("] 100%"), std::string::npos) << bar;
        }
    }
}

} // namespace
