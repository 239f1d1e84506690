// Cost of the complete chain and of each module, at 44.1 kHz on 128-sample
// blocks, then three figures measured side by side in the same run: our
// VST 3 face against a plain LV2 ring modulator, the chain during model
// crossfades against the steady chain, and the memory each processor
// instance keeps resident; last, the engine on each instruction-set level.
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <public.sdk/source/vst/hosting/hostclasses.h>

#include "frame_counters.h"
#include "test_signal.h"
#include "dsp/simd_kernels.h"
#include "engine/engine.h"
#include "params/params.h"
#include "peer_plugin.h"
#include "plugin_loader.h"
#include "process_data.h"
#include "shell/registry.h"

namespace {

constexpr int kBlock = 128;
constexpr double kRate = 44100.0;
constexpr const char* kPeerUri = "http://drobilla.net/plugins/mda/RingMod";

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

// Uniform noise in [-0.5, 0.5), the same for every run.
std::vector<float> noise(size_t n, uint32_t seed)
{
    std::vector<float> s(n);
    for (size_t i = 0; i < n; ++i) {
        seed = seed * 1664525u + 1013904223u;
        s[i] = static_cast<float>(seed >> 8) * (1.0f / 16777216.0f) - 0.5f;
    }
    return s;
}

struct Stream {
    std::vector<float> inL;
    std::vector<float> inR;
    std::vector<float> outL = std::vector<float>(kBlock);
    std::vector<float> outR = std::vector<float>(kBlock);
    size_t pos = 0;

    Stream() : inL(testSignal(44100, 0.0f)), inR(testSignal(44100, 1.0f)) {}
    Stream(std::vector<float> l, std::vector<float> r) : inL(std::move(l)), inR(std::move(r)) {}

    const float* left() const { return inL.data() + pos; }
    const float* right() const { return inR.data() + pos; }
    void advance()
    {
        pos += kBlock;
        if (pos + kBlock > inL.size())
            pos = 0;
    }

    void block(audio_engine_t* engine)
    {
        const float* in[2] = {left(), right()};
        float* out[2] = {outL.data(), outR.data()};
        engine_process(engine, in, out, kBlock);
        advance();
    }
};

// Changes the model every 8 blocks, the length of the longest fade, so that
// the faders never rest.
struct ModelCycler {
    int blocks = 0;
    void step(audio_engine_t* engine)
    {
        static const float models[2] = {0.0f, paramModel().toNormalized(2.0f)};
        if (blocks % 8 == 0)
            engine_set_param(engine, 8, models[(blocks / 8) % 2], false);
        ++blocks;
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
    setFrameCounters(state, kBlock, kRate);
    engine_destroy(engine);
}
BENCHMARK(BM_ChainSteadyState);

void BM_ChainModelCrossfade(benchmark::State& state)
{
    audio_engine_t* engine = makeEngine();
    Stream stream;
    for (int i = 0; i < 200; ++i)
        stream.block(engine);
    ModelCycler cycler;
    for (auto _ : state) {
        cycler.step(engine);
        stream.block(engine);
        benchmark::DoNotOptimize(stream.outL.data());
    }
    setFrameCounters(state, kBlock, kRate);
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
    static const char* const names[] = {"splitter", "envelope", "generator", "modulator",
                                        "saturator", "high-pass", "mixer"};
    if (position >= 0 && position < 7)
        state.SetLabel(names[position]);
    setFrameCounters(state, kBlock, kRate);
    engine_destroy(engine);
}
BENCHMARK(BM_Module)->DenseRange(0, 6)->ArgName("position");

// --- Side by side ----------------------------------------------------------

double threadSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Two contenders timed in alternating short rounds of the same length, so
// that both meet the same machine load. Each figure is the median round; the
// ratio is the median of the ratios of neighbouring rounds.
struct Duel {
    double a = 0.0;
    double b = 0.0;
    double ratio = 0.0; // b / a
};

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

Duel duel(const std::function<void()>& blockA, const std::function<void()>& blockB)
{
    constexpr int kRounds = 2000;
    constexpr int kBlocksPerRound = 16;
    std::vector<double> a, b, ratio;
    for (int i = 0; i < 64; ++i) { // warm both up
        blockA();
        blockB();
    }
    for (int r = 0; r < kRounds; ++r) {
        double t0 = threadSeconds();
        for (int i = 0; i < kBlocksPerRound; ++i)
            blockA();
        double t1 = threadSeconds();
        a.push_back((t1 - t0) / (kBlocksPerRound * kBlock));
        t0 = threadSeconds();
        for (int i = 0; i < kBlocksPerRound; ++i)
            blockB();
        t1 = threadSeconds();
        b.push_back((t1 - t0) / (kBlocksPerRound * kBlock));
        ratio.push_back(b.back() / a.back());
    }
    return Duel{median(a), median(b), median(ratio)};
}

void printFrame(const char* name, double seconds)
{
    std::printf("  %-38s %7.2f ns per stereo frame, real-time factor %6.0f\n", name, seconds * 1e9,
                1.0 / (seconds * kRate));
}

// A started VST 3 processor of the built bundle, fed the given stream.
struct Vst3Face {
    std::unique_ptr<host::PluginModule> module;
    std::unique_ptr<host::PluginInstance> instance;
    std::unique_ptr<host::ProcessBuffers> buffers;

    bool open(std::string& error)
    {
        module = host::PluginModule::open(TRUMBLEX44_BUNDLE, error);
        if (!module)
            return false;
        instance = host::PluginInstance::create(*module, error);
        if (!instance)
            return false;
        if (!instance->start(kRate, kBlock, 2)) {
            error = "the processor refused to start";
            return false;
        }
        buffers = std::make_unique<host::ProcessBuffers>(2, 2, kBlock);
        return true;
    }

    void block(Stream& stream)
    {
        // The stream's own samples, as the peer gets them: a host hands over
        // its buffers, so no copy of ours is timed. The processor only reads them.
        Steinberg::Vst::ProcessData& data = buffers->prepare(kBlock);
        data.inputs[0].channelBuffers32[0] = const_cast<float*>(stream.left());
        data.inputs[0].channelBuffers32[1] = const_cast<float*>(stream.right());
        instance->processor()->process(data);
        stream.advance();
    }
};

void oursAgainstPeer(Vst3Face& face)
{
    std::string error;
    auto peer = PeerPlugin::open(kPeerUri, kRate, error);
    if (!peer) {
        std::printf("  (no comparison: %s)\n", error.c_str());
        return;
    }
    Stream oursIn(noise(44100, 1), noise(44100, 2));
    Stream peerIn(noise(44100, 1), noise(44100, 2));
    for (int i = 0; i < 200; ++i)
        face.block(oursIn);
    std::vector<float> outL(kBlock), outR(kBlock);
    float* out[2] = {outL.data(), outR.data()};
    const Duel d = duel([&] { face.block(oursIn); },
                        [&] {
                            const float* in[2] = {peerIn.left(), peerIn.right()};
                            peer->run(in, out, kBlock);
                            peerIn.advance();
                        });
    printFrame("Trumblex44 (VST 3, steady)", d.a);
    printFrame("mda RingMod (LV2)", d.b);
    std::printf("  %-38s %7.2f\n", "ours / mda RingMod", 1.0 / d.ratio);
}

// The steady chain and the chain during model crossfades, side by side.
Duel steadyAndFading()
{
    audio_engine_t* steady = makeEngine();
    audio_engine_t* fading = makeEngine();
    Stream steadyIn;
    Stream fadingIn;
    for (int i = 0; i < 200; ++i) {
        steadyIn.block(steady);
        fadingIn.block(fading);
    }
    ModelCycler cycler;
    const Duel d = duel([&] { steadyIn.block(steady); },
                        [&] {
                            cycler.step(fading);
                            fadingIn.block(fading);
                        });
    engine_destroy(steady);
    engine_destroy(fading);
    return d;
}

void crossfadeAgainstSteady()
{
    const Duel d = steadyAndFading();
    printFrame("engine, steady", d.a);
    printFrame("engine, model crossfades", d.b);
    std::printf("  %-38s %7.2f\n", "crossfade / steady", d.ratio);
}

// Every instruction-set level this processor has, forced one after the
// other, so that a level is kept only where it pays.
void everyLevel()
{
    static const char* const names[] = {"scalar", "SSE2", "AVX2", "AVX-512"};
    std::printf("  %-10s %12s %12s %10s\n", "level", "steady", "crossfade", "ratio");
    const int widest = static_cast<int>(simdLevelSupported());
    for (int level = 0; level <= widest && level < static_cast<int>(std::size(names)); ++level) {
        if (!forceSimdLevel(static_cast<SimdLevel>(level)))
            continue;
        const Duel d = steadyAndFading();
        std::printf("  %-10s %9.2f ns %9.2f ns %10.2f\n", names[level], d.a * 1e9, d.b * 1e9, d.ratio);
    }
    forceSimdLevel(simdLevelSupported());
    std::printf("  (ns per stereo frame)\n");
}

// --- Memory ----------------------------------------------------------------

size_t residentBytes()
{
    long pages = 0;
    long resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return static_cast<size_t>(resident) * static_cast<size_t>(sysconf(_SC_PAGESIZE));
}

size_t heapInUse()
{
    return mallinfo2().uordblks;
}

// Processor components of the bundle, each started and run for one block
// as a host would, without their controllers. Measured before anything else
// has used and freed memory, so that only what the instances touch is
// resident; the line is printed at the end.
std::string memoryPerInstance(Vst3Face& face)
{
    using namespace Steinberg;
    constexpr int kInstances = 100;
    Steinberg::IPluginFactory* factory = face.module->factory();
    PClassInfo info{};
    int32 classIndex = -1;
    for (int32 i = 0; i < factory->countClasses(); ++i)
        if (factory->getClassInfo(i, &info) == kResultOk && std::strcmp(info.category, kVstAudioEffectClass) == 0) {
            classIndex = i;
            break;
        }
    if (classIndex < 0)
        return "  (no processor class in the bundle)\n";
    Vst::HostApplication context;
    host::ProcessBuffers buffers(2, 2, kBlock);
    struct Started {
        Vst::IComponent* component = nullptr;
        Vst::IAudioProcessor* processor = nullptr;
    };
    auto start = [&]() {
        Started s;
        if (factory->createInstance(info.cid, Vst::IComponent::iid, reinterpret_cast<void**>(&s.component))
                != kResultOk
            || !s.component)
            return s;
        s.component->initialize(static_cast<Vst::IHostApplication*>(&context));
        s.component->queryInterface(Vst::IAudioProcessor::iid, reinterpret_cast<void**>(&s.processor));
        if (s.processor) {
            Vst::ProcessSetup setup = {Vst::kRealtime, Vst::kSample32, kBlock, kRate};
            s.processor->setupProcessing(setup);
            s.component->setActive(true);
            s.processor->setProcessing(true);
            s.processor->process(buffers.prepare(kBlock));
        }
        return s;
    };
    auto stop = [](Started& s) {
        if (s.processor) {
            s.processor->setProcessing(false);
            s.component->setActive(false);
            s.processor->release();
        }
        if (s.component) {
            s.component->terminate();
            s.component->release();
        }
    };

    Started warm = start(); // the allocator's first pools are not the instances' cost
    stop(warm);
    std::vector<Started> all;
    all.reserve(kInstances);
    const size_t residentBefore = residentBytes();
    const size_t heapBefore = heapInUse();
    for (int i = 0; i < kInstances; ++i)
        all.push_back(start());
    const size_t residentAfter = residentBytes();
    const size_t heapAfter = heapInUse();
    for (Started& s : all)
        stop(s);
    const double kib = 1024.0 * kInstances;
    char line[200];
    std::snprintf(line, sizeof line, "  %-38s %7.1f KiB (heap in use %.1f KiB), over %d instances\n",
                  "resident per processor instance", static_cast<double>(residentAfter - residentBefore) / kib,
                  static_cast<double>(heapAfter - heapBefore) / kib, kInstances);
    return line;
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    Vst3Face face;
    std::string error;
    const bool faceOpen = face.open(error);
    const std::string memory = face.module ? memoryPerInstance(face) : std::string();

    FrameSummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printSummary(kRate);
    benchmark::Shutdown();

    std::printf("\nSide by side, median of 2000 alternating rounds of 16 blocks (thread CPU time):\n");
    if (faceOpen)
        oursAgainstPeer(face);
    else
        std::printf("  (no VST 3 figures: %s)\n", error.c_str());
    crossfadeAgainstSteady();
    std::printf("%s", memory.c_str());
    std::printf("\nThe engine on each instruction-set level, forced in turn (same rounds):\n");
    everyLevel();
    return 0;
}
