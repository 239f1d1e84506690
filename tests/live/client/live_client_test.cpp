// The live client in this process, on a real JACK server: its audio thread
// allocates nothing and takes no lock while fed sound and parameter changes
// (preset loads that report back, model switches), and changes and reports
// travel both ways, a full queue keeping every parameter's newest value.
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <thread>

#include <gtest/gtest.h>

#include "jack_fixture.h"
#include "live_client.h"
#include "plugin_loader.h"
#include "support/allocation_interposer.h"
#include "support/lock_counter.h"

namespace {

// Runs first in the thread that calls every process callback.
void count_in_this_thread(void*)
{
    countAllocations(true);
    countLocks(true);
}

TEST(LiveNoAlloc, ProcessCallbackAllocatesNothingAndTakesNoLock)
{
    JackServer server;
    ASSERT_TRUE(server.start());
    std::string error;
    auto module = host::PluginModule::open(TRUMBLEX44_BUNDLE, error);
    ASSERT_TRUE(module) << error;
    auto plugin = host::PluginInstance::create(*module, error);
    ASSERT_TRUE(plugin) << error;

    setenv("JACK_DEFAULT_SERVER", server.name().c_str(), 1);
    std::unique_ptr<LiveClient> client = LiveClient::open("t44na", error);
    ASSERT_TRUE(client) << error;
    ASSERT_EQ(jack_set_thread_init_callback(client->handle(), count_in_this_thread, nullptr), 0);
    ASSERT_TRUE(client->prepare(*plugin, error)) << error;
    Probe probe(server.name());
    ASSERT_TRUE(probe.ok());
    resetAllocationCount();
    resetLockCount();
    ASSERT_TRUE(client->activate(error)) << error;
    std::string connections;
    ASSERT_TRUE(client->connect({"probe_src:out"}, {"probe_rec:wet_1", "probe_rec:wet_2"}, false, connections, error))
        << error;

    // Preset (id 6) loads report every value back; Model (id 8) switches crossfade.
    const std::pair<Steinberg::Vst::ParamID, double> changes[] = {
        {6, 1.0}, {8, 0.25}, {0, 0.3}, {6, 1.0 / 3}, {8, 1.0}, {5, 0.9}, {6, 0.0}, {2, 0.5},
    };
    for (const auto& change : changes) {
        client->queueChange(change.first, change.second);
        ASSERT_TRUE(probe.record(0, kServerBuffer * 8, std::chrono::seconds(60)));
        client->service();
    }
    ASSERT_TRUE(probe.record(0, kServerRate / 4, std::chrono::seconds(60)));
    double level = 0;
    for (float v : probe.track(Probe::kWet1))
        level = std::max(level, static_cast<double>(std::fabs(v)));
    EXPECT_GT(level, 0.0) << "no sound came through the live client";
    client->shutdown();
    EXPECT_EQ(allocationCount(), 0);
    EXPECT_EQ(lockCount(), 0);
    client.reset();
    plugin.reset();
}

// The client on its own server, prepared, beside the probe; not yet active.
class LiveQueues : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.start());
        std::string error;
        module = host::PluginModule::open(TRUMBLEX44_BUNDLE, error);
        ASSERT_TRUE(module) << error;
        plugin = host::PluginInstance::create(*module, error);
        ASSERT_TRUE(plugin) << error;
        setenv("JACK_DEFAULT_SERVER", server.name().c_str(), 1);
        client = LiveClient::open("t44q", error);
        ASSERT_TRUE(client) << error;
        ASSERT_TRUE(client->prepare(*plugin, error)) << error;
        probe.reset(new Probe(server.name()));
        ASSERT_TRUE(probe->ok());
    }
    void TearDown() override
    {
        if (client)
            client->shutdown();
        client.reset();
        probe.reset();
    }
    // Probe source to both inputs, outputs to the wet tracks, and the direct path.
    void activateAndConnect()
    {
        std::string error;
        ASSERT_TRUE(client->activate(error)) << error;
        std::string connections;
        ASSERT_TRUE(client->connect({"probe_src:out"}, {"probe_rec:wet_1", "probe_rec:wet_2"}, false, connections,
                                    error))
            << error;
        ASSERT_TRUE(probe->connect("probe_src:out", "probe_rec:dry"));
    }

    JackServer server;
    std::unique_ptr<host::PluginModule> module;
    std::unique_ptr<host::PluginInstance> plugin;
    std::unique_ptr<LiveClient> client;
    std::unique_ptr<Probe> probe;
};

TEST_F(LiveQueues, ChangesReachTheProcessorAndItsReportsReachTheController)
{
    activateAndConnect();
    Steinberg::Vst::IEditController* controller = plugin->controller();

    // Slot 3 loads "Cosmic Defect"; the processor reports it and the controller follows.
    client->queueChange(6, 2.0 / 3.0);
    for (int tries = 0; tries < 600 && controller->getParamNormalized(8) != 0.75; ++tries) {
        client->service();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(controller->getParamNormalized(8), 0.75);
    EXPECT_EQ(controller->getParamNormalized(0), plugin->controller()->plainParamToNormalized(0, 0.75));

    // Mix 0 and Volume 0 dB from the queue: the output is the input, 128 samples late.
    client->queueChange(0, 0.0);
    client->queueChange(2, 0.5);
    ASSERT_TRUE(probe->record(kServerRate / 5, kServerRate / 4, std::chrono::seconds(60)));
    EXPECT_EQ(exact_lag(probe->track(Probe::kWet1), probe->track(Probe::kDry), 4096), 128);
}

TEST_F(LiveQueues, AFullQueueKeepsTheNewestValueOfEveryParameter)
{
    // Nothing drains the queue before activation: it fills with Volume
    // changes, and Mix and Volume set after them must still arrive, newest last.
    for (int i = 0; i < 1500; ++i)
        client->queueChange(2, 0.25);
    client->queueChange(0, 1.0);
    client->queueChange(0, 0.0);
    client->queueChange(2, 0.5);
    activateAndConnect();
    for (int i = 0; i < 20; ++i) {
        client->service();
        ASSERT_TRUE(probe->record(0, kServerBuffer, std::chrono::seconds(60)));
    }
    // Mix 0 and Volume 0 dB: the output is the input, 128 samples late.
    ASSERT_TRUE(probe->record(kServerRate / 5, kServerRate / 4, std::chrono::seconds(60)));
    EXPECT_EQ(exact_lag(probe->track(Probe::kWet1), probe->track(Probe::kDry), 4096), 128);
}

} // namespace
