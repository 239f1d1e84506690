// Bad input to trumblex44-render: exit status 2, one line on standard error,
// and the folder holds exactly what it held before (no output, no temporary).

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

#include <gtest/gtest.h>

#include "render_tool.h"

namespace {

// One refusal to check: name labels failures, args goes through expand before the run, and message
// only has to appear somewhere in the single line on standard error. The pointers must stay valid
// only while expect_refused runs; the sample-rate test builds them from strings that live for one
// loop iteration.
struct error_case_t {
    const char* name;
    std::vector<std::string> args; // "@/" is replaced by the scratch folder
    const char* message;           // part of the expected message
};

// Each test gets its own ScratchDir member, so the files SetUp makes are fresh for every test and
// no test sees another's leftovers.
class RenderErrors : public testing::Test {
protected:
    // Builds what the cases point at: a good stereo input, a three-channel one, a text file that
    // is not sound, a hard link and a symbolic link to in.wav, and an empty folder. An ASSERT
    // failing here stops the test before its body runs.
    void SetUp() override
    {
        // The last argument is frames per channel, so this input holds 2 × 2000 samples.
        ASSERT_TRUE(write_sound(dir.file("in.wav"),
                                make_test_sound(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, 2000)));
        ASSERT_TRUE(write_sound(dir.file("three.wav"),
                                make_test_sound(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 3, 2000)));
        FILE* text = std::fopen(dir.file("notes.txt").c_str(), "w");
        ASSERT_NE(text, nullptr);
        std::fputs("not a sound\n", text);
        std::fclose(text);
        // A hard link is the same file under a second name, so comparing path strings cannot tell
        // it from the input.
        ASSERT_EQ(link(dir.file("in.wav").c_str(), dir.file("hard.wav").c_str()), 0);
        // The target is relative, so the link resolves against its own folder wherever the scratch
        // folder lives.
        ASSERT_EQ(symlink("in.wav", dir.file("soft.wav").c_str()), 0);
        ASSERT_EQ(mkdir(dir.file("sub").c_str(), 0755), 0);
    }

    // Replaces every "@/" in each argument with the scratch folder's path and a slash. For
    // example, "@/sub/../in.wav" becomes "<dir>/sub/../in.wav". Arguments without "@/", such as
    // "/dev/null" or "--set", pass through unchanged.
    std::vector<std::string> expand(const std::vector<std::string>& args) const
    {
        std::vector<std::string> out;
        // Taken by value so the replacement edits a copy and the case table stays as written.
        for (std::string arg : args) {
            for (size_t at = arg.find("@/"); at != std::string::npos; at = arg.find("@/"))
                arg.replace(at, 2, dir.path() + "/");
            out.push_back(arg);
        }
        return out;
    }

    // The contract every refusal must keep: status 2, exactly one line on standard error that
    // starts with the tool's name and contains the case's message, nothing on standard output, and
    // the folder's names unchanged. An output or a temporary file left behind would show up as an
    // extra name.
    void expect_refused(const error_case_t& c)
    {
        // The cases run in a loop inside one test, so this labels each failure with its case.
        SCOPED_TRACE(c.name);
        // The snapshot is taken before the run so that anything the run creates shows up in the
        // comparison afterwards.
        const std::set<std::string> before = dir.names();
        const tool_run_t run = run_render(expand(c.args));
        EXPECT_EQ(run.status, 2);
        const std::vector<std::string> lines = text_lines(run.err);
        // ASSERT rather than EXPECT, because lines[0] is read below and an empty standard error
        // must stop here.
        ASSERT_EQ(lines.size(), 1u) << run.err;
        // rfind with a start of 0 only tests position 0, so this is a starts-with check.
        EXPECT_EQ(lines[0].rfind("trumblex44-render: ", 0), 0u) << lines[0];
        EXPECT_NE(lines[0].find(c.message), std::string::npos) << lines[0];
        EXPECT_EQ(run.out, "");
        // Only names are compared; the contents of files that were already there are not checked
        // here.
        EXPECT_EQ(dir.names(), before);
    }

    ScratchDir dir;
};

// Command-line cases: a missing or extra file, options that are unknown or lack values, and values
// that are malformed. Both "--opt value" and "--opt=value" spellings appear, so each form has to
// be refused. The tail cases show that the tail must be plain non-negative decimal seconds, and
// that 3601 is over the limit.
TEST_F(RenderErrors, BadOptionSyntax)
{
    const error_case_t cases[] = {
        {"no arguments", {}, "no input and output"},
        {"no output", {"@/in.wav"}, "no output file"},
        {"three files", {"@/in.wav", "@/out.wav", "@/more.wav"}, "unexpected argument"},
        {"values after one --set", {"@/in.wav", "@/out.wav", "--set", "Mix=0", "Volume=0"},
         "own --set"},
        {"unknown option", {"@/in.wav", "@/out.wav", "--speed", "2"}, "unknown option \"--speed\""},
        {"option without its value", {"@/in.wav", "@/out.wav", "--model"}, "--model needs a value"},
        {"empty model", {"@/in.wav", "@/out.wav", "--model="}, "--model needs"},
        {"--set without =", {"@/in.wav", "@/out.wav", "--set", "Mix"}, "TITLE=PLAIN"},
        {"--set without title", {"@/in.wav", "@/out.wav", "--set", "=0.5"}, "TITLE=PLAIN"},
        {"--set without value", {"@/in.wav", "@/out.wav", "--set", "Mix="}, "TITLE=PLAIN"},
        {"preset 0", {"@/in.wav", "@/out.wav", "--preset", "0"}, "slot number 1-4"},
        {"preset 5", {"@/in.wav", "@/out.wav", "--preset=5"}, "slot number 1-4"},
        {"preset not a number", {"@/in.wav", "@/out.wav", "--preset", "two"}, "slot number 1-4"},
        {"--list with files", {"--list", "@/in.wav"}, "--list takes no"},
        {"--list with settings", {"--list", "--model", "1"}, "--list takes no"},
        {"--list with a tail", {"--list", "--tail", "1"}, "--list takes no"},
        {"negative tail", {"@/in.wav", "@/out.wav", "--tail", "-1"}, "--tail takes a number of seconds"},
        {"tail with a unit", {"@/in.wav", "@/out.wav", "--tail=2s"}, "--tail takes a number of seconds"},
        {"tail in exponent form", {"@/in.wav", "@/out.wav", "--tail", "1e3"}, "--tail takes a number of seconds"},
        {"empty tail", {"@/in.wav", "@/out.wav", "--tail="}, "--tail takes a number of seconds"},
        {"tail beyond an hour", {"@/in.wav", "@/out.wav", "--tail", "3601"}, "--tail takes a number of seconds"},
        {"empty state", {"@/in.wav", "@/out.wav", "--state="}, "--state needs a file name"},
    };
    for (const error_case_t& c : cases)
        expect_refused(c);
}

// Each way the input can fail gets its own wording: it cannot be opened, it opens but is not
// sound, it is not a regular file, or it has a channel count the tool does not take (3 here; the
// 2-channel in.wav is accepted elsewhere).
TEST_F(RenderErrors, BadInputFile)
{
    const error_case_t cases[] = {
        {"missing input", {"@/absent.wav", "@/out.wav"}, "cannot open input"},
        {"not a sound file", {"@/notes.txt", "@/out.wav"}, "cannot read input"},
        {"folder as input", {"@/sub", "@/out.wav"}, "not a regular file"},
        {"three channels", {"@/three.wav", "@/out.wav"}, "has 3 channels"},
    };
    for (const error_case_t& c : cases)
        expect_refused(c);
}

// Each case names the input by another route: the identical string, a detour through sub/.., a
// hard link (same file, other name), a symbolic link, and the input given through the link with
// the output given through "./". Because every case must leave the folder as it was, in.wav is
// never overwritten.
TEST_F(RenderErrors, OutputThatWouldReplaceTheInput)
{
    const error_case_t cases[] = {
        {"same path", {"@/in.wav", "@/in.wav"}, "is the input"},
        {"same file, other spelling", {"@/in.wav", "@/sub/../in.wav"}, "is the input"},
        {"hard link to the input", {"@/in.wav", "@/hard.wav"}, "is the input"},
        {"symbolic link to the input", {"@/in.wav", "@/soft.wav"}, "is the input"},
        {"input through the link", {"@/soft.wav", "@/./in.wav"}, "is the input"},
    };
    for (const error_case_t& c : cases)
        expect_refused(c);
}

// "/dev/null" has no "@/", so it passes through expand untouched; it is a device rather than a
// regular file. "notes.txt/out.wav" uses an ordinary file as a folder component.
TEST_F(RenderErrors, OutputThatCannotBeWritten)
{
    const error_case_t cases[] = {
        {"missing folder", {"@/in.wav", "@/nowhere/out.wav"}, "folder"},
        {"folder as output", {"@/in.wav", "@/sub"}, "not a regular file"},
        {"file as folder", {"@/in.wav", "@/notes.txt/out.wav"}, "cannot write output"},
        {"device as output", {"@/in.wav", "/dev/null"}, "not a regular file"},
    };
    for (const error_case_t& c : cases)
        expect_refused(c);
}

// Permissions do not bind the superuser: as root, the tool runs as "nobody".
TEST_F(RenderErrors, UnreadableInputOrUnwritableFolder)
{
    const bool root = geteuid() == 0;
    // Passed as both the user and the group of the run.
    const uid_t nobody = 65534;
    auto run = [&](const std::vector<std::string>& args) {
        return root ? run_render_as(expand(args), nobody, nobody) : run_render(expand(args));
    };
    // Probes whether the lowered-privilege run works at all, so that a setup problem becomes a
    // skip rather than a misleading failure below.
    if (root && run({"--list"}).status != 0)
        GTEST_SKIP() << "\"nobody\" cannot run the tool or load the bundle from here";
    // The folder stays searchable for the other user, in.wav loses every permission bit, and sub
    // keeps read and search but loses write, so no file can be created in it.
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    ASSERT_EQ(chmod(dir.file("in.wav").c_str(), 0), 0);
    ASSERT_EQ(chmod(dir.file("sub").c_str(), 0555), 0);
    const std::set<std::string> before = dir.names();

    // Without read permission the input fails at opening, so the message is "cannot open input"
    // and not a read error.
    const tool_run_t unreadable = run({"@/in.wav", "@/out.wav"});
    EXPECT_EQ(unreadable.status, 2);
    EXPECT_EQ(text_lines(unreadable.err).size(), 1u) << unreadable.err;
    EXPECT_NE(unreadable.err.find("cannot open input"), std::string::npos) << unreadable.err;

    // The input is made readable again so the second run gets past it and fails on the output
    // folder instead.
    ASSERT_EQ(chmod(dir.file("in.wav").c_str(), 0644), 0);
    const tool_run_t readOnly = run({"@/in.wav", "@/sub/out.wav"});
    EXPECT_EQ(readOnly.status, 2);
    EXPECT_EQ(text_lines(readOnly.err).size(), 1u) << readOnly.err;
    EXPECT_NE(readOnly.err.find("cannot create a file in"), std::string::npos) << readOnly.err;

    // One snapshot covers both runs: neither may leave a file behind.
    EXPECT_EQ(dir.names(), before);
    // Gives sub its write bit back at the end; the result is not checked.
    chmod(dir.file("sub").c_str(), 0755);
}

// Values are plain decimals only. Hexadecimal, exponents, a leading space, a decimal comma, nan
// and inf are all refused. A trailing unit gets a hint that repeats the value without it. Model,
// Preset and Save take whole numbers, so even "2.0" is refused. "--model 5" gives "unknown model",
// while "--set Model=5" gives "outside its range". The last case shows that an earlier good --set
// does not let a later bad one through.
TEST_F(RenderErrors, UnknownNamesAndValuesOutsideTheirRange)
{
    const error_case_t cases[] = {
        {"unknown parameter", {"@/in.wav", "@/out.wav", "--set", "Speed=1"},
         "unknown parameter \"Speed\""},
        {"unknown model name", {"@/in.wav", "@/out.wav", "--model", "Rusty Iron"},
         "unknown model \"Rusty Iron\""},
        {"model number 5", {"@/in.wav", "@/out.wav", "--model", "5"}, "unknown model \"5\""},
        {"unknown model name set", {"@/in.wav", "@/out.wav", "--set", "Model=Rusty Iron"},
         "unknown model \"Rusty Iron\"; the models are 0 to 4: \"Rirer Odo\""},
        {"unknown symbol", {"@/in.wav", "@/out.wav", "--set", "res_x=1"}, "unknown parameter \"res_x\""},
        {"negative model number", {"@/in.wav", "@/out.wav", "--model=-1"}, "unknown model"},
        {"not a number", {"@/in.wav", "@/out.wav", "--set", "Mix=lots"}, "is not a number"},
        {"decimal comma", {"@/in.wav", "@/out.wav", "--set", "Volume=3,5"}, "is not a number"},
        {"not finite", {"@/in.wav", "@/out.wav", "--set", "Volume=nan"}, "is not a number"},
        {"infinite", {"@/in.wav", "@/out.wav", "--set", "Volume=-inf"}, "is not a number"},
        {"hexadecimal", {"@/in.wav", "@/out.wav", "--set", "Volume=0x10"}, "\"0x10\" is not a number"},
        {"exponent", {"@/in.wav", "@/out.wav", "--set", "Volume=1e1"}, "\"1e1\" is not a number"},
        {"leading space", {"@/in.wav", "@/out.wav", "--set", "Volume= 3"}, "is not a number"},
        {"decibels", {"@/in.wav", "@/out.wav", "--set", "Intensity=3dB"}, "drop the unit: --set Intensity=3"},
        {"unit after a space", {"@/in.wav", "@/out.wav", "--set", "Res W=75 ms"}, "drop the unit: --set Res W=75"},
        {"Frequency's label as a unit", {"@/in.wav", "@/out.wav", "--set", "Frequency=150us"},
         "drop the unit: --set Frequency=150"},
        {"fractional model", {"@/in.wav", "@/out.wav", "--set", "Model=2.5"}, "Model takes a whole number, not \"2.5\""},
        {"model with a decimal point", {"@/in.wav", "@/out.wav", "--set", "Model=2.0"}, "Model takes a whole number"},
        {"fractional preset", {"@/in.wav", "@/out.wav", "--set", "Preset=1.5"}, "Preset takes a whole number"},
        {"fractional save", {"@/in.wav", "@/out.wav", "--set", "save=0.5"}, "Save takes a whole number"},
        {"above the range", {"@/in.wav", "@/out.wav", "--set", "Mix=1.5"}, "outside its range"},
        {"below the range", {"@/in.wav", "@/out.wav", "--set", "Intensity=-21"},
         "outside its range"},
        {"below a log range", {"@/in.wav", "@/out.wav", "--set", "Res N=0.5"}, "outside its range"},
        {"above the model range", {"@/in.wav", "@/out.wav", "--set", "Model=5"},
         "outside its range"},
        {"a good value before a bad one",
         {"@/in.wav", "@/out.wav", "--set", "Mix=0.5", "--set", "Frequency=1001"},
         "outside its range"},
    };
    // Every case shares the same fixture and is checked against the full refusal contract.
    for (const error_case_t& c : cases)
        expect_refused(c);

    // Frequency is a knob position, whatever unit the plug-in labels it with.
    const tool_run_t run = run_render(expand({"@/in.wav", "@/out.wav", "--set", "Frequency=2000"}));
    EXPECT_EQ(run.status, 2);
    // Matches the end of the message, newline included, so the range reads 1 to 1000 with nothing
    // after it.
    EXPECT_NE(run.err.find("outside its range, 1 to 1000\n"), std::string::npos) << run.err;
}

TEST_F(RenderErrors, ExtensionsAndRatesItCannotWrite)
{
    // Written before expect_refused takes its snapshot, so these inputs count as part of "before".
    ASSERT_TRUE(write_sound(dir.file("in48.wav"), make_test_sound(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 48000, 2, 2000)));
    ASSERT_TRUE(write_sound(dir.file("in96.wav"), make_test_sound(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 96000, 2, 2000)));
    const error_case_t cases[] = {
        {"unknown extension", {"@/in.wav", "@/out.xyz"}, "cannot write \".xyz\" files; use .wav"},
        {"an extension libsndfile only reads", {"@/in.wav", "@/out.m4a"}, "cannot write \".m4a\" files"},
        {"MPEG table name", {"@/in.wav", "@/out.m1a"}, "cannot write \".m1a\" files"},
        {"Opus at 44.1 kHz", {"@/in.wav", "@/out.opus"}, "cannot write output: Opus only supports sample rates of"},
        {"MP3 at 96 kHz", {"@/in96.wav", "@/out.mp3"}, "cannot write output: MPEG-1/2/2.5 only supports"},
    };
    for (const error_case_t& c : cases)
        expect_refused(c);
}

// A state file that is not one of this plug-in's is refused and left alone.
TEST_F(RenderErrors, StateFilesItCannotUse)
{
    // The size of a state, but values no normalised parameter can have.
    std::vector<float> twos(37, 2.0f);
    FILE* file = std::fopen(dir.file("twos.state").c_str(), "wb");
    ASSERT_NE(file, nullptr);
    // fwrite returns the number of whole floats written, which is compared with the element count.
    ASSERT_EQ(std::fwrite(twos.data(), sizeof(float), twos.size(), file), twos.size());
    std::fclose(file);
    // A missing file gets its own message. A text file, a real sound file and an out-of-range
    // state all exist but are refused as not this plug-in's state.
    const error_case_t cases[] = {
        {"missing", {"@/in.wav", "@/out.wav", "--state", "@/absent.state"}, "no state file \""},
        {"a text", {"@/in.wav", "@/out.wav", "--state", "@/notes.txt"}, "is not a state of this plug-in"},
        {"a sound", {"@/in.wav", "@/out.wav", "--state", "@/in.wav"}, "is not a state of this plug-in"},
        {"values outside 0 to 1", {"@/in.wav", "@/out.wav", "--state", "@/twos.state"}, "is not a state of this plug-in"},
    };
    for (const error_case_t& c : cases)
        expect_refused(c);
}

// The modules run at 8 to 192 kHz; the plug-in refuses other rates and the
// tool says which ones it takes.
TEST_F(RenderErrors, SampleRatesThePluginDoesNotRunAt)
{
    // Rates one step past each end of 8000 to 192000, plus two further out. Each iteration writes
    // its input before expect_refused takes a new snapshot, so inputs from earlier iterations are
    // already counted.
    for (int rate : {4000, 7999, 192001, 384000}) {
        const std::string name = "in" + std::to_string(rate) + ".wav";
        ASSERT_TRUE(write_sound(dir.file(name), make_test_sound(SF_FORMAT_WAV | SF_FORMAT_FLOAT, rate, 1, 2000)));
        const std::string message =
            "the plug-in does not run at " + std::to_string(rate) + " Hz; it runs at 8000 to 192000 Hz";
        // name and message outlive this call, so the char pointers stay valid while expect_refused
        // uses them.
        expect_refused({name.c_str(), {"@/" + name, "@/out.wav"}, message.c_str()});
    }
}

// --list loads the bundle too, so a bad --plugin is refused even when no files are named.
TEST_F(RenderErrors, PluginThatCannotBeLoaded)
{
    const error_case_t cases[] = {
        {"missing bundle", {"@/in.wav", "@/out.wav", "--plugin", "@/Absent.vst3"}, "cannot load"},
        {"not a library", {"@/in.wav", "@/out.wav", "--plugin", "@/notes.txt"}, "cannot load"},
        {"--list of a missing bundle", {"--list", "--plugin", "@/Absent.vst3"}, "cannot load"},
    };
    for (const error_case_t& c : cases)
        expect_refused(c);
}

// A write that fails half-way (here: the file-size limit, which the tool
// inherits) is a failed render: status 1, one message, no file left over.
TEST_F(RenderErrors, FailedWriteLeavesNothing)
{
    // 44100 stereo 16-bit frames are 176400 bytes of samples, far over the 64 KiB limit set below,
    // so the write has to stop part of the way through.
    ASSERT_TRUE(write_sound(dir.file("long.wav"),
                            make_test_sound(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, 44100)));
    const std::set<std::string> before = dir.names();
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // By default SIGXFSZ ends the process. Ignoring it makes an over-limit write fail with an
    // error instead, and an ignored signal stays ignored across exec in the child.
    void (*savedHandler)(int) = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = saved;
    // Only the soft limit is lowered. The hard limit stays, so restoring the saved values below is
    // allowed.
    limited.rlim_cur = 64 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    const tool_run_t run = run_render({dir.file("long.wav"), dir.file("out.wav")});
    // Both are restored before any ASSERT, which could return early and leave the limit on this
    // process's own writes.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, savedHandler);

    // A write that fails part of the way through gives status 1, unlike the 2 of a refusal.
    EXPECT_EQ(run.status, 1);
    const std::vector<std::string> lines = text_lines(run.err);
    ASSERT_EQ(lines.size(), 1u) << run.err;
    EXPECT_EQ(lines[0].rfind("trumblex44-render: cannot write output", 0), 0u) << lines[0];
    // long.wav is part of before, so this proves the partial output was removed.
    EXPECT_EQ(dir.names(), before);
}

} // namespace
