// The first moments on air: at a low server rate a loaded slot does not
// burst, and a host whose inputs hear nothing plays exact silence.
#include <algorithm>
#include <cmath>
#include <memory>

#include <gtest/gtest.h>

#include "jack_fixture.h"

namespace {

using std::chrono::seconds;

const std::string kLive = TRUMBLEX44_LIVE;
// The server runs at 8000 Hz, the lowest rate the host is expected to accept; SetUp starts the
// server at this rate.
constexpr jack_nframes_t kLowRate = 8000;

// Returns the largest absolute sample in [from, to), with to clipped to the track's length. An
// empty range gives 0.
float peak(const std::vector<float>& y, size_t from, size_t to)
{
    float p = 0.0f;
    for (size_t k = from; k < std::min(to, y.size()); ++k)
        p = std::max(p, std::fabs(y[k]));
    return p;
}

class LiveFirstMoments : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.start(kLowRate));
        // The probe joins only after the server is up, so its clients exist before any host
        // connects to them.
        probe.reset(new Probe(server.name()));
        ASSERT_TRUE(probe->ok()) << "the probe could not join JACK server " << server.name();
    }
    void TearDown() override
    {
        // Teardown goes host first, then probe, then server, so that no client outlives its
        // server.
        live.reset();
        probe.reset();
        server.stop();
    }
    void start(const std::vector<std::string>& args)
    {
        live.reset(new ChildProcess());
        std::string line;
        ASSERT_TRUE(live->start(kLive, args, server.name()) && live->readLine(line, seconds(60)))
            << "trumblex44-live did not start: " << live->errors();
    }

    JackServer server;
    std::unique_ptr<Probe> probe;
    std::unique_ptr<ChildProcess> live;
};

TEST_F(LiveFirstMoments, ASlotLoadedAtStartDoesNotBurstAtALowRate)
{
    start({"--preset", "2", "--name", "t44", "--in", "probe_src:out", "--out", "probe_rec:wet_1,probe_rec:wet_2"});
    ASSERT_TRUE(probe->record(0, 2 * kLowRate, seconds(120)));
    const std::vector<float>& wet = probe->track(Probe::kWet1);
    // Compares the first half second (frames 0 to 4000) with the last half second of the two
    // recorded (frames 12000 to 16000). A burst shows as a first peak above twice the steady one.
    const float first = peak(wet, 0, kLowRate / 2);
    const float steady = peak(wet, 3 * kLowRate / 2, 2 * kLowRate);
    EXPECT_GT(steady, 0.01f);
    EXPECT_LE(first, 2.0f * steady) << "first half second " << first << ", steady " << steady;
}

TEST_F(LiveFirstMoments, InputsThatHearNothingGiveExactSilence)
{
    // --no-connect leaves the inputs unconnected, so the host hears nothing. Only its outputs are
    // wired to the recorder.
    start({"--preset", "4", "--name", "t44", "--no-connect"});
    ASSERT_TRUE(probe->connect("t44:out_1", "probe_rec:wet_1"));
    ASSERT_TRUE(probe->connect("t44:out_2", "probe_rec:wet_2"));
    ASSERT_TRUE(probe->record(0, kLowRate, seconds(120)));
    for (int port : {Probe::kWet1, Probe::kWet2})
        EXPECT_EQ(peak(probe->track(port), 0, kLowRate), 0.0f) << "port " << port;
}

} // namespace
