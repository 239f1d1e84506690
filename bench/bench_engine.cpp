// Cost of the complete chain and of each module, at 44.1 kHz on 128-sample
// host blocks. time_per_frame is CPU time per stereo frame (n = nanoseconds);
// realtime is seconds of audio per second of CPU.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "engine/engine.h"
#include "params/params.h"
#include "shell/registry.h"

namespace {

constexpr int kBlock = 128;
constexpr double kRate = 44100.0;

audio_engine_t* makeEngine()
{
    if (!is_registered()) {
        register_all();
        mark_registered();
    }
    audio_engine_t* engine = engine_create();
    engine_apply_defaults(engine);
    return engine;
}

// A voice-like test signal: two partials with a slow amplitude swing.
std::vector<float> testSignal(size_t n, float phase)
{
    std::vector<float> s(n);
    for (size_t i = 0; i < n; ++i) {
        const float t = static_cast<float>(i) / static_cast<float>(kRate);
        s[i] = 0.3f * (0.6f + 0.4f * std::sin(6.2831853f * 3.0f * t))
               * (std::sin(6.2831853f * 180.0f * t + phase) + 0.4f * std::sin(6.2831853f * 900.0f * t));
    }
    return s;
}

void setCounters(benchmark::State& state, int framesPerIteration)
{
    const double frames = static_cast<double>(state.iterations()) * framesPerIteration;
    state.counters["time_per_frame"] =
        benchmark::Counter(frames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["realtime"] = benchmark::Counter(frames / kRate, benchmark::Counter::kIsRate);
}

struct Stream {
    std::vector<float> inL = testSignal(44100, 0.0f);
    std::vector<float> inR = testSignal(44100, 1.0f);
    std::vector<float> outL = std::vector<float>(kBlock);
    std::vector<float> outR = std::vector<float>(kBlock);
    size_t pos = 0;

    void block(audio_engine_t* engine)
    {
        if (pos + kBlock > inL.size())
            pos = 0;
        const float* in[2] = {inL.data() + pos, inR.data() + pos};
        float* out[2] = {outL.data(), outR.data()};
        engine_process(engine, in, out, kBlock);
        pos += kBlock;
    }
};

void BM_ChainSteadyState(benchmark::State& state)
{
    audio_engine_t* engine = makeEngine();
    Stream stream;
    for (int i = 0; i < 200; ++i) // past every start-up fade and ramp
        stream.block(engine);
    for (auto _ : state) {
        stream.block(engine);
        benchmark::DoNotOptimize(stream.outL.data());
    }
    setCounters(state, kBlock);
    engine_destroy(engine);
}
BENCHMARK(BM_ChainSteadyState);

void BM_ChainModelCrossfade(benchmark::State& state)
{
    audio_engine_t* engine = makeEngine();
    Stream stream;
    for (int i = 0; i < 200; ++i)
        stream.block(engine);
    const float models[2] = {0.0f, paramModel().toNormalized(2.0f)};
    int blocks = 0;
    for (auto _ : state) {
        // The estimator's fade lasts 8 blocks: a new model every 8 keeps both faders fading.
        if (blocks % 8 == 0)
            engine_set_param(engine, 8, models[(blocks / 8) % 2], false);
        stream.block(engine);
        ++blocks;
        benchmark::DoNotOptimize(stream.outL.data());
    }
    setCounters(state, kBlock);
    engine_destroy(engine);
}
BENCHMARK(BM_ChainModelCrossfade);

// One module of a settled engine on the engine's six channels. The figure
// includes refilling the six channels with the test signal (about 1 ns/frame).
void BM_Module(benchmark::State& state)
{
    audio_engine_t* engine = makeEngine();
    Stream stream;
    for (int i = 0; i < 200; ++i)
        stream.block(engine);
    const int32_t position = static_cast<int32_t>(state.range(0));
    const module_entry_t* entry = get_module_entry(position);
    std::vector<std::vector<float>> channels(6, std::vector<float>(kBlock));
    std::vector<float*> ptrs(6);
    for (int c = 0; c < 6; ++c) {
        std::memcpy(channels[c].data(), (c % 2 ? stream.inR : stream.inL).data(), sizeof(float) * kBlock);
        ptrs[c] = channels[c].data();
    }
    for (auto _ : state) {
        AudioFrame frame{kBlock, 0, 6, ptrs.data()};
        entry->fxns->run->process(engine->handles[position], &frame);
        // Keep the signal alive for stages that would otherwise settle to silence.
        for (int c = 0; c < 6; ++c)
            std::memcpy(ptrs[c], (c % 2 ? stream.inR : stream.inL).data(), sizeof(float) * kBlock);
        benchmark::ClobberMemory();
    }
    setCounters(state, kBlock);
    engine_destroy(engine);
}
BENCHMARK(BM_Module)->DenseRange(0, 6)->ArgName("position");

} // namespace

BENCHMARK_MAIN();
