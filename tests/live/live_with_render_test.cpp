// What the live host leaves behind, used by the render tool: a state file set
// live renders the same sound offline. And the rates both refuse alike.
#include <sndfile.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <spawn.h>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "jack_fixture.h"

// environ is passed to posix_spawn so the render tool gets this process's environment.
extern char** environ;

namespace {

using std::chrono::seconds;

// status stays -1 unless the tool ran and exited normally; err holds what it wrote to standard
// error.
struct run_t {
    int status = -1;
    std::string err;
};

// Runs the render tool with standard error in a file; no shell.
run_t render(const std::string& folder, std::vector<std::string> args)
{
    // Every run in folder writes to the same render.err, truncating it first.
    const std::string errPath = folder + "/render.err";
    // The program path becomes argv[0]. args is a copy taken by value, so its buffers can be
    // handed out as char*.
    args.insert(args.begin(), TRUMBLEX44_RENDER);
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(&a[0]);
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Opens the file as descriptor 2 in the child only, so standard error lands there without a
    // shell.
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    run_t run;
    if (posix_spawn(&pid, TRUMBLEX44_RENDER, &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        // A child ended by a signal leaves status at -1.
        if (waitpid(pid, &status, 0) == pid && WIFEXITED(status))
            run.status = WEXITSTATUS(status);
    }
    posix_spawn_file_actions_destroy(&actions);
    // The file is read back once the child has been reaped.
    if (FILE* f = std::fopen(errPath.c_str(), "r")) {
        char buffer[4096];
        size_t n = 0;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
            run.err.append(buffer, n);
        std::fclose(f);
    }
    return run;
}

// Writes frames stereo frames at the server rate. Each is a slow sine of amplitude 0.3, the same
// in both channels since i / 2 is the frame index, plus noise of up to ±0.1 from a linear
// congruential generator seeded with 7. Every call therefore writes the same file.
bool write_noise(const std::string& path, int frames)
{
    SF_INFO info{};
    info.samplerate = static_cast<int>(kServerRate);
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file)
        return false;
    std::vector<float> samples(2 * static_cast<size_t>(frames));
    uint32_t seed = 7;
    for (size_t i = 0; i < samples.size(); ++i) {
        seed = seed * 1664525u + 1013904223u;
        samples[i] = 0.3f * std::sin(0.01f * static_cast<float>(i / 2)) + (static_cast<float>(seed >> 8) / 16777216.0f - 0.5f) * 0.2f;
    }
    const bool ok = sf_writef_float(file, samples.data(), frames) == frames;
    // Both a full write and a clean close are needed for success.
    return sf_close(file) == 0 && ok;
}

std::vector<float> read_samples(const std::string& path)
{
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file)
        return {};
    // The samples of all channels come back interleaved; an unreadable file gives an empty vector.
    std::vector<float> samples(static_cast<size_t>(info.frames * info.channels));
    sf_readf_float(file, samples.data(), info.frames);
    sf_close(file);
    return samples;
}

class Folder {
public:
    Folder()
    {
        path_ = testing::TempDir() + "live-render-XXXXXX";
        // An empty path marks a failed folder, which the test checks before using it.
        if (!mkdtemp(&path_[0]))
            path_.clear();
    }
    ~Folder()
    {
        if (!path_.empty())
            std::system(("rm -rf '" + path_ + "'").c_str());
    }
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

} // namespace

TEST(LiveWithRender, StateSetLiveRendersTheSameSoundOffline)
{
    Folder folder;
    ASSERT_FALSE(folder.path().empty());
    const std::string state = folder.file("voice.state");
    // The same settings go to the live host and, given by hand, to the render tool.
    const std::vector<std::string> settings = {"--model", "3", "--set", "Volume=-8", "--set", "Res W=300"};
    {
        JackServer server;
        ASSERT_TRUE(server.start());
        ChildProcess live;
        std::vector<std::string> args = {"--no-connect", "--state", state};
        args.insert(args.end(), settings.begin(), settings.end());
        ASSERT_TRUE(live.start(TRUMBLEX44_LIVE, args, server.name()));
        std::string line;
        ASSERT_TRUE(live.readLine(line, seconds(60))) << live.errors();
        ASSERT_EQ(live.stop(SIGTERM, seconds(30)), 0) << live.errors();
    }
    // Two seconds of noise: 96000 frames at 48000 Hz.
    ASSERT_TRUE(write_noise(folder.file("in.wav"), 2 * static_cast<int>(kServerRate)));

    std::vector<std::string> explicitArgs = {folder.file("in.wav"), folder.file("explicit.wav")};
    explicitArgs.insert(explicitArgs.end(), settings.begin(), settings.end());
    const run_t byHand = render(folder.path(), explicitArgs);
    ASSERT_EQ(byHand.status, 0) << byHand.err;
    const run_t fromState = render(folder.path(), {folder.file("in.wav"), folder.file("state.wav"), "--state", state});
    ASSERT_EQ(fromState.status, 0) << fromState.err;
    EXPECT_NE(fromState.err.find("model Cosmic Defect"), std::string::npos) << fromState.err;
    const std::vector<float> expected = read_samples(folder.file("explicit.wav"));
    ASSERT_FALSE(expected.empty());
    // Rendering from the state must give exactly the same samples as rendering with the explicit
    // settings.
    EXPECT_TRUE(read_samples(folder.file("state.wav")) == expected) << "the state renders another sound";

    // What the command line adds applies on top of the state.
    const run_t onTop = render(folder.path(), {folder.file("in.wav"), folder.file("top.wav"), "--state", state,
                                               "--model", "Rusty Tin", "--set", "Volume=0"});
    ASSERT_EQ(onTop.status, 0) << onTop.err;
    EXPECT_NE(onTop.err.find("model Rusty Tin"), std::string::npos) << onTop.err;
    // The state with Rusty Tin and Volume=0 laid on top must sound the same as model 1, Volume=0
    // and the state's Res W=300. So options override the state one by one, Res W is kept from it,
    // and the test takes model 1 to be Rusty Tin.
    const run_t same = render(folder.path(), {folder.file("in.wav"), folder.file("same.wav"), "--model", "1",
                                              "--set", "Volume=0", "--set", "Res W=300"});
    ASSERT_EQ(same.status, 0) << same.err;
    EXPECT_TRUE(read_samples(folder.file("top.wav")) == read_samples(folder.file("same.wav")));
}

// The modules run at 8 to 192 kHz; on a server at another rate the host ends
// at start-up with one message naming the range.
TEST(LiveWithRender, ServerRateThePluginDoesNotRunAtIsRefused)
{
    JackServer server;
    // 4000 Hz is below the 8000 to 192000 Hz range, so the host must exit with 2 at start-up.
    ASSERT_TRUE(server.start(4000));
    ChildProcess live;
    ASSERT_TRUE(live.start(TRUMBLEX44_LIVE, {"--no-connect"}, server.name()));
    EXPECT_EQ(live.wait(seconds(60)), 2) << live.errors();
    EXPECT_NE(live.errors().find("the plug-in does not run at 4000 Hz; it runs at 8000 to 192000 Hz"),
              std::string::npos)
        << live.errors();
}
