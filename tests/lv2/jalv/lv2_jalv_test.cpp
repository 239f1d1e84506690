// jalv, an LV2 host, running the built bundle (on a private LV2_PATH) as a
// client of a real JACK server (jackd -d dummy) of the test's own; and the
// live host, on such a server, taking a state the LV2 face saved.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "jack_fixture.h"
#include "lilv_host.h"

namespace {

using namespace std::chrono;

// jalv reads commands from its standard input and ends at its end: the
// test holds a pipe to it open.
class Jalv {
public:
    bool start(const std::vector<std::string>& args, const std::string& server)
    {
        char name[] = "/tmp/jalv-out-XXXXXX";
        const int out = mkstemp(name);
        if (out < 0)
            return false;
        outPath = name;
        int fds[2];
        if (pipe(fds) != 0)
            return false;
        pid = fork();
        if (pid == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            dup2(fds[0], STDIN_FILENO);
            dup2(out, STDOUT_FILENO);
            dup2(out, STDERR_FILENO);
            close(fds[1]);
            setenv("JACK_DEFAULT_SERVER", server.c_str(), 1);
            // Line-buffered, so its answers can be read while it runs.
            std::vector<char*> argv{const_cast<char*>("stdbuf"), const_cast<char*>("-oL"), const_cast<char*>("jalv")};
            for (const std::string& a : args)
                argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execvp("stdbuf", argv.data());
            _exit(127);
        }
        close(fds[0]);
        close(out);
        input = fds[1];
        return pid > 0;
    }

    ~Jalv()
    {
        stop();
        if (!outPath.empty())
            unlink(outPath.c_str());
    }

    void send(const std::string& command)
    {
        const std::string line = command + "\n";
        EXPECT_EQ(write(input, line.data(), line.size()), static_cast<ssize_t>(line.size()));
    }

    std::string output() const
    {
        std::ifstream file(outPath);
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }

    bool waitForOutput(const std::string& text, seconds timeout) const
    {
        const auto until = steady_clock::now() + timeout;
        while (steady_clock::now() < until) {
            if (output().find(text) != std::string::npos)
                return true;
            std::this_thread::sleep_for(milliseconds(20));
        }
        return false;
    }

    // Closing its input ends jalv as a user's end of input does.
    int stop()
    {
        if (input >= 0)
            close(input);
        input = -1;
        if (pid <= 0)
            return -1;
        int status = -1;
        for (int i = 0; i < 500 && waitpid(pid, &status, WNOHANG) == 0; ++i)
            std::this_thread::sleep_for(milliseconds(10));
        if (waitpid(pid, &status, WNOHANG) == 0) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
        }
        pid = -1;
        return status;
    }

private:
    pid_t pid = -1;
    int input = -1;
    std::string outPath;
};

bool waitForPort(jack_client_t* client, const char* name)
{
    for (int i = 0; i < 500; ++i) {
        if (jack_port_by_name(client, name))
            return true;
        std::this_thread::sleep_for(milliseconds(20));
    }
    return false;
}

// jalv registers its ports before it activates its client, and a port of an
// inactive client cannot be connected yet: try until it takes.
bool connectOnceActive(Probe& probe, const char* from, const char* to)
{
    for (int i = 0; i < 500; ++i) {
        if (probe.connect(from, to))
            return true;
        std::this_thread::sleep_for(milliseconds(20));
    }
    return false;
}

} // namespace

TEST(Lv2Jalv, RunsOnAJackServerWithItsLatencyAndAPreset)
{
    lv2test::Lv2World world;  // the private LV2_PATH, inherited by jalv
    ASSERT_NE(world.plugin, nullptr);
    JackServer server;
    ASSERT_TRUE(server.start());
    Probe probe(server.name());
    ASSERT_TRUE(probe.ok());

    Jalv jalv;
    ASSERT_TRUE(jalv.start({"-x", "-n", "t44", "-c", "mix=0", "-c", "volume=0", lv2test::kPluginUri},
                           server.name()));
    ASSERT_TRUE(waitForPort(probe.client(), "t44:out_r")) << jalv.output();
    for (const char* name : {"t44:in_l", "t44:in_r", "t44:out_l", "t44:out_r"})
        EXPECT_NE(jack_port_by_name(probe.client(), name), nullptr) << name;
    ASSERT_TRUE(connectOnceActive(probe, "probe_src:out", "t44:in_l")) << jalv.output();
    ASSERT_TRUE(probe.connect("probe_src:out", "t44:in_r"));
    ASSERT_TRUE(probe.connect("t44:out_l", "probe_rec:wet_1"));
    ASSERT_TRUE(probe.connect("t44:out_r", "probe_rec:wet_2"));
    ASSERT_TRUE(probe.connect("probe_src:out", "probe_rec:dry"));

    // Mix 0 at 0 dB: the input, one latency later, exactly.
    ASSERT_TRUE(probe.record(kServerRate / 2, kServerRate / 2, seconds(60)));
    EXPECT_EQ(exact_lag(probe.track(Probe::kWet1), probe.track(Probe::kDry), 1024), 128);
    EXPECT_EQ(exact_lag(probe.track(Probe::kWet2), probe.track(Probe::kDry), 1024), 128);

    // A factory preset through the host's own preset command: the effect
    // comes in.
    jalv.send("presets");
    ASSERT_TRUE(jalv.waitForOutput("4 Pixel Dancer", seconds(10))) << jalv.output();
    jalv.send(std::string("preset ") + lv2test::kPrefix + "preset/4");
    jalv.send("controls");
    ASSERT_TRUE(jalv.waitForOutput("model = 4.0", seconds(10))) << jalv.output();
    EXPECT_NE(jalv.output().find("res_w = 345.0"), std::string::npos) << jalv.output();
    ASSERT_TRUE(probe.record(kServerRate / 2, kServerRate / 2, seconds(60)));
    EXPECT_EQ(exact_lag(probe.track(Probe::kWet1), probe.track(Probe::kDry), 1024), -1);
    EXPECT_GT(rms(probe.track(Probe::kWet1).data(), probe.track(Probe::kWet1).size()), 1e-3);
    EXPECT_EQ(jalv.stop(), 0) << jalv.output();
}

// The live host's --state file holds the component state, the bytes of the
// LV2 state's chunk: a state saved by an LV2 host runs there as it is.
TEST(Lv2LiveHost, ReadsAStateTheLv2FaceSaved)
{
    lv2test::Lv2World world;
    ASSERT_NE(world.plugin, nullptr);
    std::vector<uint8_t> chunk;
    {
        lv2test::Lv2Instance lv2(world, 48000);
        ASSERT_TRUE(lv2.valid());
        lv2.set("model", 4.0f);
        lv2.set("mix", 0.35f);
        lv2.storeSlot(3);
        lv2.render(lv2test::testSignal(256, 48000), 256, false);
        chunk = lv2.saveChunk();
    }
    ASSERT_FALSE(chunk.empty());
    char path[] = "/tmp/lv2-state-XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, chunk.data(), chunk.size()), static_cast<ssize_t>(chunk.size()));
    close(fd);

    JackServer server;
    ASSERT_TRUE(server.start());
    ChildProcess live;
    std::string line;
    ASSERT_TRUE(live.start(TRUMBLEX44_LIVE, {"--no-connect", "--state", path}, server.name()));
    ASSERT_TRUE(live.readLine(line, seconds(60))) << live.errors();
    EXPECT_NE(line.find("model Pixel Dancer"), std::string::npos) << line;
    EXPECT_EQ(live.stop(SIGTERM, seconds(30)), 0) << live.errors();

    // Saved back on exit, as it came: values and slots.
    std::ifstream saved(path, std::ios::binary);
    const std::vector<uint8_t> after((std::istreambuf_iterator<char>(saved)), std::istreambuf_iterator<char>());
    EXPECT_EQ(after, chunk);
    unlink(path);
}
