// The sound at every host sample rate: oscillator frequency, envelope times
// and the high-pass's cut-off hold; 44.1 kHz output stays as it always was.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "plugin_fixture.h"

namespace integration {
namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;
using host::PluginInstance;

constexpr ParamID kMix = 0;
constexpr ParamID kResN = 3;
constexpr ParamID kResW = 4;
constexpr ParamID kFrequency = 5;
constexpr ParamID kPreset = 6;
constexpr ParamID kSave = 7;
constexpr ParamID kModel = 8;

class SampleRateTest : public PluginTest {
protected:
    void startAt(double rate)
    {
        ASSERT_TRUE(instance->start(rate, 4096, 2));
        buffers = std::make_unique<host::ProcessBuffers>(2, 2, 4096);
    }
};

constexpr double kRates[] = {44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0};
// "Frequency" at its start value in "Rirer Odo": 100 + 149 * 2900 / 999 Hz.
constexpr double kStartFrequencyHz = 532.5325;
constexpr int kEngineDelay = 128;

struct Setting {
    ParamID id;
    double value;
};

// The first output channel of seconds of input at rate, with the settings
// applied at the start; the input is the same signal in time at every rate.
std::vector<float> render(PluginInstance& plugin, double rate, double seconds,
                          const std::vector<Setting>& settings, const std::function<float(double)>& input)
{
    std::vector<float> out;
    if (!plugin.start(rate, 512, 2)) {
        ADD_FAILURE() << "set-up refused at " << rate;
        return out;
    }
    host::ProcessBuffers buffers(2, 2, 512);
    for (const Setting& s : settings)
        buffers.inputChanges().add(s.id, 0, s.value);
    const auto total = static_cast<int64_t>(seconds * rate);
    for (int64_t pos = 0; pos < total; pos += 512) {
        for (int k = 0; k < 512; ++k) {
            const float x = input(static_cast<double>(pos + k) / rate);
            buffers.input(0)[k] = x;
            buffers.input(1)[k] = x;
        }
        EXPECT_EQ(plugin.processor()->process(buffers.prepare(512)), kResultOk);
        buffers.inputChanges().clear();
        out.insert(out.end(), buffers.output(0), buffers.output(0) + 512);
    }
    return out;
}

// Upward zero crossings from sample `from` on, interpolated between samples.
double zeroCrossingFrequency(const std::vector<float>& y, size_t from, double rate)
{
    double first = -1.0;
    double last = -1.0;
    int count = 0;
    for (size_t k = from + 1; k < y.size(); ++k) {
        if (y[k - 1] < 0.0f && y[k] >= 0.0f) {
            const double at = static_cast<double>(k - 1) + y[k - 1] / (y[k - 1] - y[k]);
            if (first < 0.0)
                first = at;
            last = at;
            ++count;
        }
    }
    return count > 1 ? (count - 1) * rate / (last - first) : 0.0;
}

TEST_F(SampleRateTest, TheOscillatorKeepsItsFrequencyInHertz)
{
    // Wet signal only; a constant input holds the envelope still.
    for (double rate : kRates) {
        const std::vector<float> out = render(*instance, rate, 1.5, {{kMix, 1.0}}, [](double) { return 0.5f; });
        const double hz = zeroCrossingFrequency(out, static_cast<size_t>(0.5 * rate), rate);
        std::printf("oscillator at %.0f Hz: %.3f Hz\n", rate, hz);
        EXPECT_NEAR(hz, kStartFrequencyHz, kStartFrequencyHz * 0.002) << rate;
        instance->stop();
    }
}

// Time, in ms from the input's step, until the output's level (its peak over
// the last millisecond) crosses half the level it settles at.
double halfLevelTime(const std::vector<float>& y, double rate, double stepAt, double steadyFrom, double steadyTo,
                     bool rising)
{
    const auto window = static_cast<size_t>(rate / 1000.0);
    auto level = [&](size_t k) {
        float peak = 0.0f;
        for (size_t j = k + 1 - window; j <= k; ++j)
            peak = std::max(peak, std::fabs(y[j]));
        return peak;
    };
    float steady = 0.0f;
    for (auto k = static_cast<size_t>(steadyFrom * rate); k < static_cast<size_t>(steadyTo * rate); k += window)
        steady = std::max(steady, level(k));
    const auto step = static_cast<size_t>(stepAt * rate) + kEngineDelay;
    for (size_t k = step; k < y.size(); ++k)
        if ((level(k) >= 0.5f * steady) == rising)
            return static_cast<double>(k - step) * 1000.0 / rate;
    return -1.0;
}

TEST_F(SampleRateTest, EnvelopeTimesKeepTheirMilliseconds)
{
    // "Res N" and "Res W" at 100 ms each, a fast carrier, input on from 1 s
    // to 2 s (the envelope's start value has gone by then): the rise and the
    // fall of the output follow the envelope.
    const std::vector<Setting> settings = {{kMix, 1.0}, {kResN, 0.0}, {kResW, 1.0}, {kFrequency, 1.0}};
    auto input = [](double t) { return (t >= 1.0 && t < 2.0) ? 0.1f : 0.0f; };
    double attackAt44k = 0.0;
    double releaseAt44k = 0.0;
    for (double rate : kRates) {
        const std::vector<float> out = render(*instance, rate, 2.7, settings, input);
        const double attack = halfLevelTime(out, rate, 1.0, 1.7, 2.0, true);
        const double release = halfLevelTime(out, rate, 2.0, 1.7, 2.0, false);
        std::printf("envelope at %.0f Hz: rise %.2f ms, fall %.2f ms\n", rate, attack, release);
        ASSERT_GT(attack, 0.0) << rate;
        ASSERT_GT(release, 0.0) << rate;
        if (rate == 44100.0) {
            attackAt44k = attack;
            releaseAt44k = release;
        }
        EXPECT_NEAR(attack, attackAt44k, attackAt44k * 0.03) << rate;
        EXPECT_NEAR(release, releaseAt44k, releaseAt44k * 0.03) << rate;
        instance->stop();
    }
}

// Amplitude of the component at hz over y[from, to), Hann-windowed.
double amplitudeAt(const std::vector<float>& y, size_t from, size_t to, double hz, double rate)
{
    double re = 0.0;
    double im = 0.0;
    double weight = 0.0;
    const double n = static_cast<double>(to - from);
    for (size_t k = from; k < to; ++k) {
        const double i = static_cast<double>(k - from);
        const double w = 0.5 - 0.5 * std::cos(2.0 * M_PI * i / n);
        const double phase = 2.0 * M_PI * hz * static_cast<double>(k) / rate;
        re += w * y[k] * std::cos(phase);
        im += w * y[k] * std::sin(phase);
        weight += w;
    }
    return 2.0 * std::sqrt(re * re + im * im) / weight;
}

TEST_F(SampleRateTest, TheHighPassCutsAt20HzAtEveryRate)
{
    // An input swelling at 80 Hz makes the envelope swell at 80 Hz; ring
    // modulated with the 100 Hz carrier ("Frequency" at its lowest) it gives
    // two side bands, 20 Hz and 180 Hz, equal to within a tenth of a dB, into
    // the high-pass. The level is kept low enough for the clipper to stay
    // linear. Left at its 44.1 kHz setting, the cut-off would give -3.8 dB at
    // 48 kHz and -25.6 dB at 192 kHz.
    const std::vector<Setting> settings = {{kMix, 1.0}, {kFrequency, 0.0}};
    auto input = [](double t) { return 0.004f * static_cast<float>(1.0 + 0.5 * std::cos(2.0 * M_PI * 80.0 * t)); };
    for (double rate : kRates) {
        const std::vector<float> out = render(*instance, rate, 5.0, settings, input);
        const auto from = static_cast<size_t>(1.0 * rate);
        const auto to = static_cast<size_t>(5.0 * rate);
        float peak = 0.0f;
        for (size_t k = from; k < to; ++k)
            peak = std::max(peak, std::fabs(out[k]));
        ASSERT_LT(peak, 0.3f) << "the clipper is not linear at " << rate;
        const double carrier = zeroCrossingFrequency(out, from, rate);
        const double low = amplitudeAt(out, from, to, carrier - 80.0, rate);
        const double high = amplitudeAt(out, from, to, carrier + 80.0, rate);
        const double db = 20.0 * std::log10(low / high);
        std::printf("high-pass at %.0f Hz: 20 Hz side band %.3f dB\n", rate, db);
        EXPECT_NEAR(db, -3.01, 0.15) << rate;
        instance->stop();
    }
}

TEST_F(SampleRateTest, RefusedRatesLeaveTheSetUpAsItWas)
{
    render(*instance, 96000.0, 0.1, {}, [](double) { return 0.0f; });
    instance->stop();
    // Rates beyond the modules' table, and blocks that hold nothing.
    const ProcessSetup refused[] = {
        {kRealtime, kSample32, 512, 0.0},      {kRealtime, kSample32, 512, -48000.0},
        {kRealtime, kSample32, 512, std::nan("")}, {kRealtime, kSample32, 512, HUGE_VAL},
        {kRealtime, kSample32, 512, 1e-300},   {kRealtime, kSample32, 512, 1e300},
        {kRealtime, kSample32, 512, 4000.0},   {kRealtime, kSample32, 512, 384000.0},
        {kRealtime, kSample32, 0, 48000.0},    {kRealtime, kSample32, -512, 48000.0},
    };
    for (ProcessSetup setup : refused) {
        EXPECT_EQ(processor()->setupProcessing(setup), kInvalidArgument)
            << setup.sampleRate << " Hz, " << setup.maxSamplesPerBlock << " samples";
    }
    ASSERT_EQ(component()->setActive(true), kResultOk);
    // Active, and then processing: process may be running on another thread.
    for (bool processing : {false, true}) {
        if (processing) {
            ASSERT_EQ(processor()->setProcessing(true), kResultOk);
        }
        ProcessSetup setup = {kRealtime, kSample32, 512, 48000.0};
        EXPECT_EQ(processor()->setupProcessing(setup), kResultFalse) << "processing " << processing;
    }
    host::ProcessBuffers hostBuffers(2, 2, 512);
    hostBuffers.inputChanges().add(kMix, 0, 1.0);
    std::vector<float> out;
    for (int block = 0; block < 300; ++block) {
        std::fill(hostBuffers.input(0), hostBuffers.input(0) + 512, 0.5f);
        std::fill(hostBuffers.input(1), hostBuffers.input(1) + 512, 0.5f);
        processor()->process(hostBuffers.prepare(512));
        hostBuffers.inputChanges().clear();
        out.insert(out.end(), hostBuffers.output(0), hostBuffers.output(0) + 512);
    }
    processor()->setProcessing(false);
    component()->setActive(false);
    EXPECT_NEAR(zeroCrossingFrequency(out, 48000, 96000.0), kStartFrequencyHz, kStartFrequencyHz * 0.002);
}

TEST_F(SampleRateTest, ARateBetweenTableRatesRunsAtTheNearest)
{
    // 50 kHz runs as 48 kHz: the oscillator sounds 50/48 of its frequency.
    const std::vector<float> out = render(*instance, 50000.0, 1.5, {{kMix, 1.0}}, [](double) { return 0.5f; });
    EXPECT_NEAR(zeroCrossingFrequency(out, 25000, 50000.0), kStartFrequencyHz * 50.0 / 48.0, kStartFrequencyHz * 0.002);
}

TEST_F(SampleRateTest, ARateChangeKeepsParametersPresetsAndSound)
{
    ASSERT_TRUE(parametersComplete()) << "the controller lacks a parameter";
    // Set at 44.1 kHz, and a preset slot stored.
    render(*instance, 44100.0, 0.2, {{kMix, 1.0}, {kResW, 0.3}, {kSave, 1.0}}, [](double) { return 0.5f; });
    host::ProcessBuffers hostBuffers(2, 2, 512);
    hostBuffers.inputChanges().add(kPreset, 0, 1.0);
    processor()->process(hostBuffers.prepare(512));
    const std::vector<float> before = state();
    instance->stop();

    // At 96 kHz nothing of it is lost, and the carrier keeps its frequency.
    const std::vector<float> out = render(*instance, 96000.0, 1.0, {}, [](double) { return 0.5f; });
    EXPECT_EQ(state(), before);
    EXPECT_NEAR(zeroCrossingFrequency(out, 48000, 96000.0), kStartFrequencyHz, kStartFrequencyHz * 0.002);
}

// FNV-1a over the bits of every sample.
void hashSamples(uint64_t& hash, const float* samples, int n)
{
    for (int k = 0; k < n; ++k) {
        uint32_t bits = 0;
        std::memcpy(&bits, &samples[k], 4);
        for (int b = 0; b < 4; ++b) {
            hash ^= (bits >> (8 * b)) & 0xFFu;
            hash *= 0x100000001B3ull;
        }
    }
}

// Taken from the build whose output starts silent and without the start-up
// crossfade from unset coefficients: at 44.1 kHz nothing else may change, bit
// for bit.
TEST_F(SampleRateTest, At44100TheOutputIsUnchangedBitForBit)
{
    startAt(44100.0);
    struct Change {
        int block;
        ParamID id;
        double value;
    };
    const Change changes[] = {
        {0, kFrequency, 0.3}, {3, kResN, 0.5},  {5, kModel, 0.5},     {9, kPreset, 1.0 / 3.0},
        {13, kMix, 0.6},      {18, kFrequency, 0.9}, {24, kModel, 1.0}, {30, kResW, 0.2},
        {36, kModel, 0.25},   {44, kPreset, 1.0},    {52, kModel, 0.75},
    };
    const int sizes[] = {1000, 37, 512, 128, 2048, 300, 129};
    uint32_t seed = 12345;
    uint64_t hash = 0xCBF29CE484222325ull;
    int64_t t = 0;
    for (int block = 0; block < 70; ++block) {
        const int n = sizes[block % 7];
        for (int k = 0; k < n; ++k, ++t) {
            seed = seed * 1664525u + 1013904223u;
            const float noise = static_cast<float>(seed >> 8) / 16777216.0f - 0.5f;
            const float x = static_cast<float>(t) / 44100.0f;
            const float voice = 0.4f * std::sin(6.2831853f * 220.0f * x) * (0.5f + 0.5f * std::sin(6.2831853f * 3.0f * x));
            buffers->input(0)[k] = voice + 0.05f * noise;
            buffers->input(1)[k] = 0.7f * voice - 0.05f * noise;
        }
        for (const Change& c : changes)
            if (c.block == block)
                buffers->inputChanges().add(c.id, 0, c.value);
        runBlock(n);
        hashSamples(hash, buffers->output(0), n);
        hashSamples(hash, buffers->output(1), n);
    }
    EXPECT_EQ(hash, 0xA3C4D81592552F6Dull) << std::hex << hash;
}

} // namespace
} // namespace integration
