// The LV2 face beside the VST 3 face, in one run: the built bundles loaded as
// hosts load them (lilv; the class factory), the same settings and input,
// host blocks of 128 and 1024 frames. time_per_frame is CPU time per stereo
// frame; realtime is seconds of audio per second of CPU. The LV2 face is an
// adapter over the same processor: its cost should be the VST 3 face's.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <lilv/lilv.h>

#include "frame_counters.h"
#include "test_signal.h"
#include "plugin_loader.h"
#include "process_data.h"

namespace {

constexpr double kRate = 44100.0;
constexpr int kMaxBlock = 1024;
constexpr int kWarmUpBlocks = 400;  // past every start-up fade

struct Input {
    std::vector<float> left = testSignal(44100, 0.0f);
    std::vector<float> right = testSignal(44100, 1.0f);
    size_t pos = 0;
    // The next block's start, wrapping round.
    size_t next(int frames)
    {
        if (pos + static_cast<size_t>(frames) > left.size())
            pos = 0;
        const size_t at = pos;
        pos += static_cast<size_t>(frames);
        return at;
    }
};

void BM_Vst3Face(benchmark::State& state)
{
    const int block = static_cast<int>(state.range(0));
    std::string error;
    auto module = host::PluginModule::open(TRUMBLEX44_VST3_BUNDLE, error);
    auto instance = module ? host::PluginInstance::create(*module, error) : nullptr;
    if (!instance || !instance->start(kRate, kMaxBlock)) {
        state.SkipWithError(("VST 3 face: " + error).c_str());
        return;
    }
    host::ProcessBuffers buffers(2, 2, kMaxBlock);
    Input input;
    auto run = [&] {
        const size_t at = input.next(block);
        std::copy_n(input.left.begin() + static_cast<long>(at), block, buffers.input(0));
        std::copy_n(input.right.begin() + static_cast<long>(at), block, buffers.input(1));
        instance->processor()->process(buffers.prepare(block));
    };
    for (int i = 0; i < kWarmUpBlocks; ++i)
        run();
    for (auto _ : state) {
        run();
        benchmark::DoNotOptimize(buffers.output(0));
    }
    setFrameCounters(state, block, kRate);
    instance->stop();
}

void BM_Lv2Face(benchmark::State& state)
{
    const int block = static_cast<int>(state.range(0));
    LilvWorld* world = lilv_world_new();
    LilvNode* bundle = lilv_new_file_uri(world, nullptr, TRUMBLEX44_LV2_BUNDLE "/");
    lilv_world_load_bundle(world, bundle);
    LilvNode* uri = lilv_new_uri(world, "https://trumblex44.invalid/lv2/plugin");
    const LilvPlugin* plugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world), uri);
    LilvInstance* instance = plugin ? lilv_plugin_instantiate(plugin, kRate, nullptr) : nullptr;
    if (!instance) {
        state.SkipWithError("LV2 face: the bundle does not load");
    } else {
        // Control ports at their defaults, the optional atom ports left out.
        const uint32_t ports = lilv_plugin_get_num_ports(plugin);
        std::vector<float> mins(ports), maxs(ports), values(ports);
        lilv_plugin_get_port_ranges_float(plugin, mins.data(), maxs.data(), values.data());
        std::vector<float> inL(kMaxBlock), inR(kMaxBlock), outL(kMaxBlock), outR(kMaxBlock);
        LilvNode* audio = lilv_new_uri(world, LILV_URI_AUDIO_PORT);
        LilvNode* control = lilv_new_uri(world, LILV_URI_CONTROL_PORT);
        float* audioBuffers[4] = {inL.data(), inR.data(), outL.data(), outR.data()};
        int nextAudio = 0;
        for (uint32_t p = 0; p < ports; ++p) {
            const LilvPort* port = lilv_plugin_get_port_by_index(plugin, p);
            if (lilv_port_is_a(plugin, port, audio) && nextAudio < 4)
                lilv_instance_connect_port(instance, p, audioBuffers[nextAudio++]);
            else if (lilv_port_is_a(plugin, port, control))
                lilv_instance_connect_port(instance, p, &values[p]);
            else
                lilv_instance_connect_port(instance, p, nullptr);
        }
        lilv_node_free(audio);
        lilv_node_free(control);
        lilv_instance_activate(instance);
        Input input;
        auto run = [&] {
            const size_t at = input.next(block);
            std::copy_n(input.left.begin() + static_cast<long>(at), block, inL.data());
            std::copy_n(input.right.begin() + static_cast<long>(at), block, inR.data());
            lilv_instance_run(instance, static_cast<uint32_t>(block));
        };
        for (int i = 0; i < kWarmUpBlocks; ++i)
            run();
        for (auto _ : state) {
            run();
            benchmark::DoNotOptimize(outL.data());
        }
        setFrameCounters(state, block, kRate);
        lilv_instance_deactivate(instance);
        lilv_instance_free(instance);
    }
    lilv_node_free(uri);
    lilv_node_free(bundle);
    lilv_world_free(world);
}

} // namespace

// Side by side per block size, so the two lines read as a pair.
BENCHMARK(BM_Vst3Face)->Arg(128);
BENCHMARK(BM_Lv2Face)->Arg(128);
BENCHMARK(BM_Vst3Face)->Arg(1024);
BENCHMARK(BM_Lv2Face)->Arg(1024);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    FrameSummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printSummary(kRate);
    benchmark::Shutdown();
    return 0;
}
