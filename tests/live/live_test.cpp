// trumblex44-live against real JACK servers: the audio path, the reported
// latency, restarts, the state file, signals and start-up errors.
#include <sndfile.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include "jack_fixture.h"

namespace {

using std::chrono::seconds;

// This is the delay in samples that the host must both add to the signal and report; it is checked
// against the measured lag and against the port latency ranges.
constexpr long kLatency = 128;
const std::string kLive = TRUMBLEX44_LIVE;
const std::string kRender = TRUMBLEX44_RENDER;

// Splits text at newlines and drops empty lines, so a trailing newline does not count. The tests
// use it to check that an error came as exactly one message.
std::vector<std::string> stderr_lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::string line;
    for (char c : text) {
        if (c == '\n') {
            if (!line.empty())
                lines.push_back(line);
            line.clear();
        } else {
            line += c;
        }
    }
    if (!line.empty())
        lines.push_back(line);
    return lines;
}

// Reads the whole file as bytes; a missing file gives an empty string.
std::string slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class ScratchFolder {
public:
    ScratchFolder()
    {
        std::string pattern = testing::TempDir() + "live-XXXXXX";
        // When mkdtemp fails, path_ stays empty and the destructor removes nothing.
        if (mkdtemp(&pattern[0]))
            path_ = pattern;
    }
    ~ScratchFolder()
    {
        // Removes the folder and everything in it through the shell; the single quotes keep a path
        // with spaces as one word.
        if (!path_.empty())
            std::system(("rm -rf '" + path_ + "'").c_str());
    }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

class LiveHost : public testing::Test {
protected:
    void SetUp() override
    {
        // Each test gets a fresh server at 48000 Hz with 256-frame buffers, and the probe joins it
        // before any host starts.
        ASSERT_TRUE(server.start());
        probe.reset(new Probe(server.name()));
        ASSERT_TRUE(probe->ok()) << "the probe could not join JACK server " << server.name();
    }
    void TearDown() override
    {
        // The host goes first, then the probe, then the server, so no client outlives the server
        // it is on.
        live.reset();
        probe.reset();
        server.stop();
    }

    // Starts the host and returns its start-up line.
    std::string start(const std::vector<std::string>& args)
    {
        live.reset(new ChildProcess());
        std::string line;
        // A failure is recorded but the test carries on with an empty line, so checks on that line
        // fail too and show it.
        if (!live->start(kLive, args, server.name()) || !live->readLine(line, seconds(60)))
            ADD_FAILURE() << "trumblex44-live did not start: " << live->errors();
        return line;
    }
    // The host between the probe's source and its recorder, beside the direct path.
    std::string startBetween(std::vector<std::string> args)
    {
        // The host reads the probe's source on both inputs and writes its two outputs to wet_1 and
        // wet_2.
        args.insert(args.end(), {"--name", "t44", "--in", "probe_src:out", "--out", "probe_rec:wet_1,probe_rec:wet_2"});
        const std::string line = start(args);
        // The source also goes straight to dry, so each recording holds the input beside the
        // host's output, taken from the same callbacks.
        EXPECT_TRUE(probe->connect("probe_src:out", "probe_rec:dry"));
        return line;
    }
    // The lag of both wet tracks behind the dry one over a fresh recording.
    void expectExactDelay(long& measured)
    {
        measured = -1;
        // Skips a tenth of a second (4800 frames) so that start-up is over, then records half a
        // second (24000 frames).
        ASSERT_TRUE(probe->record(kServerRate / 10, kServerRate / 2, seconds(120)));
        // The dry track must carry signal; otherwise an exact lag could be found in silence.
        ASSERT_GT(rms(probe->track(Probe::kDry).data(), probe->track(Probe::kDry).size()), 0.1);
        // Searches lags up to 8192; both wet tracks must equal dry shifted by exactly 128 samples.
        measured = exact_lag(probe->track(Probe::kWet1), probe->track(Probe::kDry), 8192);
        EXPECT_EQ(measured, kLatency);
        EXPECT_EQ(exact_lag(probe->track(Probe::kWet2), probe->track(Probe::kDry), 8192), kLatency);
    }

    JackServer server;
    std::unique_ptr<Probe> probe;
    std::unique_ptr<ChildProcess> live;
};

// Polls up to 200 times, 50 ms apart (about 10 seconds), until the port exists and its range's max
// equals kLatency. range keeps the last reading taken, whether the wait succeeds or fails.
bool port_latency(jack_client_t* client, const char* port, jack_latency_callback_mode_t mode,
                  jack_latency_range_t& range)
{
    // Latencies settle after the connections: wait for them.
    for (int tries = 0; tries < 200; ++tries) {
        jack_port_t* p = jack_port_by_name(client, port);
        if (p) {
            // mode picks the capture side or the playback side of the port's latency.
            jack_port_get_latency_range(p, mode, &range);
            if (range.max == kLatency)
                return true;
        }
        usleep(50 * 1000);
    }
    return false;
}

} // namespace

TEST_F(LiveHost, DryPathIsTheInputDelayedByTheReportedLatencyBitForBit)
{
    // With these settings the wet outputs are expected to equal the input bit for bit, only
    // delayed.
    const std::string line = startBetween({"--set", "Mix=0", "--set", "Volume=0"});
    std::printf("start-up line: %s\n", line.c_str());
    // The start-up line must name the server's rate and buffer size and the latency the host
    // reports.
    EXPECT_NE(line.find("client \"t44\" at 48000 Hz, buffer 256, latency 128 samples"), std::string::npos) << line;
    EXPECT_NE(line.find("probe_src:out -> t44:in_1, probe_src:out -> t44:in_2"), std::string::npos) << line;
    EXPECT_NE(line.find("t44:out_1 -> probe_rec:wet_1, t44:out_2 -> probe_rec:wet_2"), std::string::npos) << line;
    long measured = -1;
    expectExactDelay(measured);
    std::printf("measured delay: %ld samples\n", measured);
    RecordProperty("measured_delay", static_cast<int>(measured));

    jack_latency_range_t range{};
    // Seen from the probe's recorder client, the capture latency of out_1 and the playback latency
    // of in_2 must both be exactly 128 frames.
    EXPECT_TRUE(port_latency(probe->client(), "t44:out_1", JackCaptureLatency, range));
    EXPECT_EQ(range.min, static_cast<jack_nframes_t>(kLatency));
    EXPECT_EQ(range.max, static_cast<jack_nframes_t>(kLatency));
    EXPECT_TRUE(port_latency(probe->client(), "t44:in_2", JackPlaybackLatency, range));
    EXPECT_EQ(range.min, static_cast<jack_nframes_t>(kLatency));
    EXPECT_EQ(live->stop(SIGTERM, seconds(30)), 0) << live->errors();
}

TEST_F(LiveHost, BufferSizeChangeWhileRunningRestartsProcessing)
{
    startBetween({"--set", "Mix=0", "--set", "Volume=0"});
    long measured = -1;
    expectExactDelay(measured);
    // Changes the server buffer to 512 frames, then to 128, while the host runs. After each change
    // the host must log the new size, the probe must run blocks of that size, and the exact
    // 128-sample delay must hold again.
    for (jack_nframes_t size : {512u, 128u}) {
        SCOPED_TRACE(size);
        ASSERT_EQ(jack_set_buffer_size(probe->client(), size), 0);
        EXPECT_TRUE(live->waitForError("buffer " + std::to_string(size), seconds(60))) << live->errors();
        // Waits up to 30 seconds for the recorder to see a block of the new size, so the next
        // recording is made entirely at that size.
        for (int tries = 0; tries < 600 && probe->lastBlock() != size; ++tries)
            usleep(50 * 1000);
        ASSERT_EQ(probe->lastBlock(), size);
        expectExactDelay(measured);
    }
    EXPECT_EQ(live->stop(SIGTERM, seconds(30)), 0) << live->errors();
}

TEST_F(LiveHost, DefaultsAreAsLoudAsTheRenderTool)
{
    // With no settings, the host runs on its defaults, just as the render tool below is given no
    // options.
    startBetween({});
    const jack_nframes_t frames = 3 * kServerRate;
    // Skips half a second, then records three seconds (144000 frames).
    ASSERT_TRUE(probe->record(kServerRate / 2, frames, seconds(180)));
    const std::vector<float>& dry = probe->track(Probe::kDry);
    const std::vector<float>& wet = probe->track(Probe::kWet1);

    // The same input through the render tool, stereo like the live ports.
    ScratchFolder folder;
    SF_INFO info{};
    info.samplerate = static_cast<int>(kServerRate);
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* file = sf_open(folder.file("in.wav").c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr);
    std::vector<float> stereo(2 * static_cast<size_t>(frames));
    // The dry track goes into both channels, so the render gets the same input as the host's two
    // input ports.
    for (size_t i = 0; i < frames; ++i)
        stereo[2 * i] = stereo[2 * i + 1] = dry[i];
    ASSERT_EQ(sf_writef_float(file, stereo.data(), frames), static_cast<sf_count_t>(frames));
    sf_close(file);
    // The render tool runs through the shell with each path in single quotes.
    const std::string command = "'" + kRender + "' --quiet '" + folder.file("in.wav") + "' '" + folder.file("out.wav") + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    SF_INFO outInfo{};
    file = sf_open(folder.file("out.wav").c_str(), SFM_READ, &outInfo);
    ASSERT_NE(file, nullptr);
    std::vector<float> rendered(static_cast<size_t>(outInfo.frames * outInfo.channels));
    sf_readf_float(file, rendered.data(), outInfo.frames);
    sf_close(file);
    // The render must be at least as long as the input for the window below to fit.
    ASSERT_GE(outInfo.frames, static_cast<sf_count_t>(frames));

    // One second in, so that both have settled; the render is aligned with its input.
    const size_t from = kServerRate, count = frames - kServerRate - kLatency;
    std::vector<float> renderedLeft(count);
    for (size_t i = 0; i < count; ++i)
        renderedLeft[i] = rendered[2 * (from + i)];
    const double throughJack = rms(wet.data() + from + kLatency, count);
    const double offline = rms(renderedLeft.data(), count);
    std::printf("RMS live %.6f, render %.6f\n", throughJack, offline);
    ASSERT_GT(offline, 0.01);
    // The live RMS must be within 1% of the render's RMS.
    EXPECT_NEAR(throughJack / offline, 1.0, 0.01);
}

TEST_F(LiveHost, StatePersistsAcrossRunsAndSignalsEndCleanly)
{
    ScratchFolder folder;
    const std::string state = folder.file("settings.state");
    // The first run picks model 3 explicitly; SIGTERM must then save it.
    std::string line = start({"--no-connect", "--state", state, "--model", "3"});
    EXPECT_NE(line.find("model Cosmic Defect"), std::string::npos) << line;
    EXPECT_NE(line.find("in not connected; out not connected"), std::string::npos) << line;
    EXPECT_EQ(live->stop(SIGTERM, seconds(30)), 0) << live->errors();
    const std::string saved = slurp(state);
    // The saved state is expected to be 148 bytes long.
    EXPECT_EQ(saved.size(), 148u);
    // After the stop, standard output must end with the line reporting the save, and nothing may
    // follow it.
    ASSERT_TRUE(live->readLine(line, seconds(1)));
    EXPECT_EQ(line, "trumblex44-live: stopped; state saved to " + state);
    EXPECT_FALSE(live->readLine(line, seconds(0))) << line;

    // The second run has no --model, so the model must come from the state. SIGINT must then save
    // exactly the same bytes.
    line = start({"--no-connect", "--state", state});
    EXPECT_NE(line.find("model Cosmic Defect"), std::string::npos) << line;
    EXPECT_EQ(live->stop(SIGINT, seconds(30)), 0) << live->errors();
    EXPECT_EQ(slurp(state), saved);

    // Without --state nothing is saved, and the last line says so.
    start({"--no-connect"});
    EXPECT_EQ(live->stop(SIGTERM, seconds(30)), 0) << live->errors();
    ASSERT_TRUE(live->readLine(line, seconds(1)));
    EXPECT_EQ(line, "trumblex44-live: stopped; state not saved (no --state FILE)");

    // A file that is not a state is refused and left alone.
    const std::string bad = folder.file("notes.txt");
    // For a text file that is not a state, the host must exit with 2 and one error line, and leave
    // the file's content unchanged.
    std::ofstream(bad) << "not a state of anything\n";
    live.reset(new ChildProcess());
    ASSERT_TRUE(live->start(kLive, {"--no-connect", "--state", bad}, server.name()));
    EXPECT_EQ(live->wait(seconds(60)), 2);
    EXPECT_EQ(stderr_lines(live->errors()).size(), 1u) << live->errors();
    EXPECT_NE(live->errors().find("is not a state"), std::string::npos) << live->errors();
    EXPECT_EQ(slurp(bad), "not a state of anything\n");
}

// What cannot be a state is refused at once with the real reason: a FIFO
// (opening it would wait for a writer), a folder, and a file far larger than
// a state (reading it would take minutes and gigabytes).
TEST_F(LiveHost, StateFilesThatCannotBeStatesAreRefusedAtOnce)
{
    ScratchFolder folder;
    const std::string fifo = folder.file("fifo.state");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string dir = folder.file("folder.state");
    ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
    const std::string huge = folder.file("huge.state");
    {
        const int fd = open(huge.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        // Grows the file to 3 GiB (3 << 30 bytes) without writing any data.
        ASSERT_EQ(ftruncate(fd, off_t(3) << 30), 0);
        close(fd);
    }
    const struct {
        std::string path;
        const char* reason;
    } cases[] = {{fifo, "not a regular file"}, {dir, "not a regular file"}, {huge, "is not a state"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        live.reset(new ChildProcess());
        ASSERT_TRUE(live->start(kLive, {"--no-connect", "--state", c.path}, server.name()));
        EXPECT_EQ(live->wait(seconds(20)), 2);
        EXPECT_EQ(stderr_lines(live->errors()).size(), 1u) << live->errors();
        EXPECT_NE(live->errors().find(c.reason), std::string::npos) << live->errors();
        // The message must not carry the text for an errno of 0, which would be a reason taken
        // from a call that did not fail.
        EXPECT_EQ(live->errors().find("Success"), std::string::npos) << live->errors();
        // Ends the child in case it did not exit, before the next case starts.
        live->stop(SIGKILL, seconds(10));
    }
}

// A server that stops answering keeps neither the state from being saved nor
// the program from ending at a second signal.
TEST_F(LiveHost, AStalledServerKeepsNeitherTheStateNorTheExitWaiting)
{
    ScratchFolder folder;
    const std::string state = folder.file("settings.state");
    start({"--no-connect", "--state", state, "--model", "3"});
    // The server is stopped before the signal, so the host gets no answer from JACK while it
    // handles SIGTERM.
    server.pause();
    live->signal(SIGTERM);
    bool saved = false;
    // Polls for up to about 10 seconds until the state reaches its 148 bytes.
    for (int tries = 0; tries < 200 && !saved; ++tries) {
        saved = slurp(state).size() == 148u;
        usleep(50 * 1000);
    }
    EXPECT_TRUE(saved) << "the state was not saved";
    // A second SIGTERM must end the program within 20 seconds, even though the server is still
    // stopped.
    live->signal(SIGTERM);
    EXPECT_NE(live->wait(seconds(20)), -2) << "a second signal did not end the program";
    // Kills the host if it is still there, then continues the server so that stop can end it.
    live->stop(SIGKILL, seconds(10));
    server.resume();
    server.stop();
    probe.reset();
}

// The ports a port of the host is connected to, sorted by JACK.
std::vector<std::string> connections_of(jack_client_t* client, const std::string& port)
{
    std::vector<std::string> names;
    // The port is looked up through the probe's recorder client; a port that does not exist gives
    // no names.
    const jack_port_t* p = jack_port_by_name(client, port.c_str());
    if (!p)
        return names;
    if (const char** list = jack_port_get_all_connections(client, p)) {
        for (const char** n = list; *n; ++n)
            names.push_back(*n);
        // The list JACK returns is freed with jack_free.
        jack_free(list);
    }
    return names;
}

TEST_F(LiveHost, ConnectionsByDefaultByNameOrNone)
{
    using names = std::vector<std::string>;
    const struct {
        const char* name;
        std::vector<std::string> args;
        names in1, in2, out1, out2;
    } cases[] = {
        // A microphone is mono: the first capture port feeds both inputs.
        {"physical ports", {}, {"system:capture_1"}, {"system:capture_1"}, {"system:playback_1"}, {"system:playback_2"}},
        {"named ports", {"--in", "system:capture_2,probe_src:out", "--out", "probe_rec:dry"},
         {"system:capture_2"}, {"probe_src:out"}, {"probe_rec:dry"}, {}},
        {"none", {"--no-connect"}, {}, {}, {}, {}},
    };
    // Each case starts the host as t44c with its own arguments, compares the connections of all
    // four ports, and stops the host before the next case.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--name", "t44c"});
        const std::string line = start(args);
        EXPECT_EQ(connections_of(probe->client(), "t44c:in_1"), c.in1) << line;
        EXPECT_EQ(connections_of(probe->client(), "t44c:in_2"), c.in2) << line;
        EXPECT_EQ(connections_of(probe->client(), "t44c:out_1"), c.out1) << line;
        EXPECT_EQ(connections_of(probe->client(), "t44c:out_2"), c.out2) << line;
        EXPECT_EQ(live->stop(SIGTERM, seconds(30)), 0) << live->errors();
    }
}

TEST_F(LiveHost, ServerGoingAwayEndsWithStatusOneAndSavesTheState)
{
    ScratchFolder folder;
    const std::string state = folder.file("settings.state");
    start({"--no-connect", "--state", state, "--model", "1"});
    // The probe is dropped and the server stopped; the host must then end on its own with status
    // 1.
    probe.reset();
    server.stop();
    EXPECT_EQ(live->wait(seconds(60)), 1) << live->errors();
    // The JACK library may have its own say about the lost server.
    EXPECT_NE(live->errors().find("trumblex44-live: the JACK server went away; state saved to " + state + "\n"),
              std::string::npos)
        << live->errors();
    // The state must be fully saved even though the server went away.
    EXPECT_EQ(slurp(state).size(), 148u);
}

TEST_F(LiveHost, PortsThatDoNotExistAreRefused)
{
    const struct {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{"--in", "nowhere:out"}, "no JACK port \"nowhere:out\""},
        {{"--out", "probe_rec:wet_1,nowhere:in"}, "no JACK port \"nowhere:in\""},
        {{"--in", "probe_rec:dry"}, "needs a capture port"},
    };
    // Each case must exit with 2 and one error line. Two cases name ports that do not exist; the
    // third gives a recorder input where a capture port is needed.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        ChildProcess child;
        ASSERT_TRUE(child.start(kLive, c.args, server.name()));
        EXPECT_EQ(child.wait(seconds(60)), 2);
        EXPECT_EQ(stderr_lines(child.errors()).size(), 1u) << child.errors();
        EXPECT_NE(child.errors().find(c.message), std::string::npos) << child.errors();
    }
}

TEST(LiveStart, ErrorsGiveOneMessageAndExitTwo)
{
    // The name includes this process's id so that no server by that name is running; the first
    // case relies on this to fail for lack of a server.
    const std::string noServer = "t44live-absent-" + std::to_string(getpid());
    const struct {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{}, "no JACK server is running"},
        {{"--bogus"}, "unknown option"},
        {{"--preset", "7"}, "--preset takes a slot number"},
        {{"--no-connect", "--in", "a:b"}, "--no-connect takes no --in"},
        {{"--plugin", "/nonexistent/Nothing.vst3"}, "Nothing"},
        {{"--set", "Mix=7"}, "outside its range"},
        {{"--state", "/nonexistent-folder/x.state"}, "cannot save the state in \"/nonexistent-folder\""},
    };
    // Each bad command line must give exit status 2 and one standard-error line holding its
    // message.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        ChildProcess child;
        ASSERT_TRUE(child.start(kLive, c.args, noServer));
        EXPECT_EQ(child.wait(seconds(60)), 2);
        EXPECT_EQ(stderr_lines(child.errors()).size(), 1u) << child.errors();
        EXPECT_NE(child.errors().find(c.message), std::string::npos) << child.errors();
    }
}
