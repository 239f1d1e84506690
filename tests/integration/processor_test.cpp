/*
 * Drives the processor half of a connected pair through the fixture. Areas covered: bus and
 * sample-format negotiation, latency and tail, blocks with odd or missing buffers, parameter
 * queues, preset load and store, silence flags and the SSE control register. Most tests call
 * start, queue changes on the buffers' input changes, run blocks, then read the outputs, the
 * output changes or the 37-float state from getState. State indices 0 to 8 are the parameters by
 * ID, followed by the preset slots laid out as in kFreshState. HostileBuffersTest runs one pair on
 * broken buffers and another on the equivalent clean input, and compares their outputs sample by
 * sample.
 */
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <xmmintrin.h>

#include <gtest/gtest.h>

#include <pluginterfaces/base/ustring.h>

#include "plugin_fixture.h"

namespace integration {
namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;

using ProcessorTest = PluginTest;

// Parameter IDs, used both in change queues and as indices into the state; inside a preset slot
// Model sits at position 6, after IDs 0 to 5.
constexpr ParamID kMix = 0;
constexpr ParamID kIntensity = 1;
constexpr ParamID kVolume = 2;
constexpr ParamID kPreset = 6;
constexpr ParamID kSave = 7;
constexpr ParamID kModel = 8;

// No event buses; each audio bus is a two-channel, default-active main bus in stereo arrangement.
TEST_F(ProcessorTest, OneStereoMainBusEachWay)
{
    EXPECT_EQ(component()->getBusCount(kAudio, kInput), 1);
    EXPECT_EQ(component()->getBusCount(kAudio, kOutput), 1);
    EXPECT_EQ(component()->getBusCount(kEvent, kInput), 0);
    EXPECT_EQ(component()->getBusCount(kEvent, kOutput), 0);

    const char* names[] = {"AudioInput", "AudioOutput"};
    const BusDirection directions[] = {kInput, kOutput};
    for (int i = 0; i < 2; ++i) {
        BusInfo info = {};
        ASSERT_EQ(component()->getBusInfo(kAudio, directions[i], 0, info), kResultOk);
        char name[128] = {};
        UString(info.name, 128).toAscii(name, sizeof(name));
        EXPECT_STREQ(name, names[i]);
        EXPECT_EQ(info.channelCount, 2);
        EXPECT_EQ(info.busType, kMain);
        EXPECT_EQ(info.flags, static_cast<uint32>(BusInfo::kDefaultActive));
        SpeakerArrangement arrangement = 0;
        ASSERT_EQ(processor()->getBusArrangement(directions[i], 0, arrangement), kResultOk);
        EXPECT_EQ(arrangement, SpeakerArr::kStereo);
    }
}

// The engine makes two channels: wider buses would come out partly silent.
TEST_F(ProcessorTest, OnlyMonoAndStereoPairsAreAccepted)
{
    struct Case {
        std::vector<SpeakerArrangement> ins;
        std::vector<SpeakerArrangement> outs;
        bool accepted;
    };
    // Only one input and one output of the same mono or stereo arrangement pass; mismatched,
    // extra, empty or multichannel lists are refused. The closing stereo case switches back after
    // the accepted mono pair, so both accepted cases actually change the arrangement.
    const Case cases[] = {
        {{SpeakerArr::kMono}, {SpeakerArr::kStereo}, false},
        {{SpeakerArr::kStereo}, {SpeakerArr::kMono}, false},
        {{SpeakerArr::kStereo, SpeakerArr::kStereo}, {SpeakerArr::kStereo}, false},
        {{}, {SpeakerArr::kStereo}, false},
        {{SpeakerArr::kStereo}, {SpeakerArr::kStereo}, true},
        {{SpeakerArr::kMono}, {SpeakerArr::kMono}, true},
        {{SpeakerArr::k51}, {SpeakerArr::k51}, false},
        {{SpeakerArr::k40Music}, {SpeakerArr::k40Music}, false},
        {{SpeakerArr::k30Cine}, {SpeakerArr::k30Cine}, false},
        {{SpeakerArr::k71Cine}, {SpeakerArr::k71Cine}, false},
        {{SpeakerArr::kEmpty}, {SpeakerArr::kEmpty}, false},
        {{SpeakerArr::kStereo}, {SpeakerArr::kStereo}, true},
    };
    for (const Case& c : cases) {
        std::vector<SpeakerArrangement> ins = c.ins;
        std::vector<SpeakerArrangement> outs = c.outs;
        // The input arrangement is read before and after, so a refusal can be shown to leave it
        // untouched.
        SpeakerArrangement before = 0;
        processor()->getBusArrangement(kInput, 0, before);
        const tresult result = processor()->setBusArrangements(ins.data(), static_cast<int32>(ins.size()),
                                                               outs.data(), static_cast<int32>(outs.size()));
        SpeakerArrangement after = 0;
        processor()->getBusArrangement(kInput, 0, after);
        if (c.accepted) {
            EXPECT_EQ(result, kResultTrue);
            // ins[0] is read only in accepted cases, each of which has one input.
            EXPECT_EQ(after, ins[0]);
        } else {
            EXPECT_EQ(result, kResultFalse);
            EXPECT_EQ(after, before);
        }
    }
}

TEST_F(ProcessorTest, SampleRatesThatAreNoRatesAreRefused)
{
    // Zero, negative zero, a negative rate, NaN and both infinities; the positive finite rate
    // afterwards must still be accepted, so refusals leave setup possible.
    const double rates[] = {0.0, -0.0, -48000.0, std::numeric_limits<double>::quiet_NaN(),
                            std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
    for (double rate : rates) {
        ProcessSetup setup = {kRealtime, kSample32, 512, rate};
        EXPECT_EQ(processor()->setupProcessing(setup), kInvalidArgument) << rate;
    }
    ProcessSetup setup = {kRealtime, kSample32, 512, 48000.0};
    EXPECT_EQ(processor()->setupProcessing(setup), kResultOk);
}

TEST_F(ProcessorTest, OnlySinglePrecision)
{
    EXPECT_EQ(processor()->canProcessSampleSize(kSample32), kResultTrue);
    EXPECT_EQ(processor()->canProcessSampleSize(kSample64), kResultFalse);
    ProcessSetup setup = {kRealtime, kSample64, 512, 48000.0};
    EXPECT_NE(processor()->setupProcessing(setup), kResultOk);
    // The release of the start-up settings rings on for a fraction of a second.
    EXPECT_GT(processor()->getTailSamples(), 0u);
    EXPECT_LT(processor()->getTailSamples(), 44100u);
}

// With "Mix" at 0 and "Volume" at 0 dB the output is the delayed dry input,
// on the full chain and on a pass-through chain alike.
TEST_F(ProcessorTest, ReportedLatencyIsTheMeasuredDelay)
{
    start();
    buffers->inputChanges().add(kMix, 0, 0.0);
    buffers->inputChanges().add(kVolume, 0, 0.5);
    const int block = 512;
    // The impulse at 4133 falls in the block starting at 4096; with a 128-sample delay it appears
    // on output 0 at 4261, offset 165 of the same block, and at unity dry gain it clears the 0.5
    // threshold.
    const int impulseAt = 4096 + 37; // after any gain ramp has settled
    int found = -1;
    for (int pos = 0; pos < 8192 && found < 0; pos += block) {
        for (int c = 0; c < 2; ++c)
            for (int k = 0; k < block; ++k)
                buffers->input(c)[k] = (pos + k == impulseAt) ? 1.0f : 0.0f;
        runBlock(block);
        for (int k = 0; k < block && found < 0; ++k)
            if (std::fabs(buffers->output(0)[k]) > 0.5f)
                found = pos + k;
    }
    ASSERT_GE(found, 0);
    EXPECT_EQ(static_cast<uint32>(found - impulseAt), processor()->getLatencySamples());
    // The measured delay must equal getLatencySamples, and that must be 128.
    EXPECT_EQ(processor()->getLatencySamples(), 128u);
}

TEST_F(ProcessorTest, MonoBusesProcessTheOneChannel)
{
    start(1);
    buffers->inputChanges().add(kMix, 0, 0.0);
    buffers->inputChanges().add(kVolume, 0, 0.5);
    // Longer than any internal scratch, so the block is cut inside.
    const int block = 1500;
    std::vector<float> in;
    std::vector<float> out;
    for (int b = 0; b < 6; ++b) {
        for (int k = 0; k < block; ++k) {
            const float v = std::sin(0.01f * static_cast<float>(b * block + k));
            buffers->input(0)[k] = v;
            in.push_back(v);
        }
        runBlock(block);
        out.insert(out.end(), buffers->output(0), buffers->output(0) + block);
    }
    // The first 5000 samples are skipped while the start-up ramp settles; after that each output
    // sample must match the input 128 samples earlier within 1e-3.
    for (size_t k = 5000; k + 128 < out.size(); ++k)
        ASSERT_NEAR(out[k + 128], in[k], 1e-3) << k;
}

// Channel tables longer than numChannels: entries past it belong to nobody.
TEST_F(ProcessorTest, TouchesOnlyTheChannelsItIsGiven)
{
    start(1);
    float input[512];
    float output[512];
    float beyond[512];
    for (int k = 0; k < 512; ++k) {
        input[k] = 0.5f * std::sin(0.02f * static_cast<float>(k));
        beyond[k] = 12345.0f;
    }
    // Each table has a second entry though numChannels is 1; beyond holds a sentinel, so any write
    // past the first channel would show.
    float* inputs[2] = {input, nullptr};
    float* outputs[2] = {output, beyond};
    AudioBusBuffers buses[2] = {};
    buses[0].numChannels = buses[1].numChannels = 1;
    buses[0].channelBuffers32 = inputs;
    buses[1].channelBuffers32 = outputs;
    for (int block = 0; block < 4; ++block) {
        // prepare sets up the block; its buses are then replaced by the local ones.
        ProcessData& data = buffers->prepare(512);
        data.inputs = &buses[0];
        data.outputs = &buses[1];
        ASSERT_EQ(processor()->process(data), kResultOk);
    }
    for (int k = 0; k < 512; ++k)
        ASSERT_EQ(beyond[k], 12345.0f) << k;
}

TEST_F(ProcessorTest, DenormalsAreFlushedWhileProcessing)
{
    start();
    buffers->inputChanges().add(kMix, 0, 0.0);
    buffers->inputChanges().add(kVolume, 0, 0.5);
    // 1e-41 is subnormal, as fpclassify checks; alternating in sign and passed at unity dry gain,
    // it would reach the output unless flushed.
    const float tiny = 1e-41f;
    ASSERT_EQ(std::fpclassify(tiny), FP_SUBNORMAL);
    for (int block = 0; block < 16; ++block) {
        for (int c = 0; c < 2; ++c)
            for (int k = 0; k < 512; ++k)
                buffers->input(c)[k] = (k % 2 ? tiny : -tiny);
        runBlock(512);
        for (int c = 0; c < 2; ++c)
            for (int k = 0; k < 512; ++k)
                ASSERT_NE(std::fpclassify(buffers->output(c)[k]), FP_SUBNORMAL) << block << " " << k;
    }
}

TEST_F(ProcessorTest, BlocksWithoutAudioStillApplyTheirChanges)
{
    // Parameter values are read back from state, so the full parameter set is required first.
    ASSERT_TRUE(parametersComplete()) << "the controller lacks a parameter";
    start();
    // No samples.
    buffers->inputChanges().add(kMix, 0, 0.25);
    // A zero-sample block must still apply its change; each shape below queues a new Mix value,
    // 0.25, 0.5, 0.75, 1.0, so each check sees its own block's change.
    runBlock(0);
    EXPECT_FLOAT_EQ(state()[kMix], 0.25f);

    // Samples but no channel buffers.
    buffers->inputChanges().add(kMix, 0, 0.5);
    ProcessData& data = buffers->prepare(64);
    // Zero-initialised buses have numChannels 0 and null tables.
    AudioBusBuffers noChannels[2] = {};
    data.inputs = &noChannels[0];
    data.outputs = &noChannels[1];
    EXPECT_EQ(processor()->process(data), kResultOk);
    EXPECT_FLOAT_EQ(state()[kMix], 0.5f);

    // Channel tables holding null pointers.
    buffers->inputChanges().add(kMix, 0, 0.75);
    ProcessData& nulls = buffers->prepare(64);
    float* nullChannels[2] = {nullptr, nullptr};
    AudioBusBuffers nullBuses[2] = {};
    nullBuses[0].numChannels = nullBuses[1].numChannels = 2;
    // Two channels are claimed, but both pointers are null.
    nullBuses[0].channelBuffers32 = nullBuses[1].channelBuffers32 = nullChannels;
    nulls.inputs = &nullBuses[0];
    nulls.outputs = &nullBuses[1];
    EXPECT_EQ(processor()->process(nulls), kResultOk);
    EXPECT_FLOAT_EQ(state()[kMix], 0.75f);

    // No buses at all.
    buffers->inputChanges().add(kMix, 0, 1.0);
    ProcessData& none = buffers->prepare(64);
    none.numInputs = none.numOutputs = 0;
    none.inputs = none.outputs = nullptr;
    EXPECT_EQ(processor()->process(none), kResultOk);
    EXPECT_FLOAT_EQ(state()[kMix], 1.0f);
}

TEST_F(ProcessorTest, LastPointOfAQueueWinsAndEmptyQueuesAreIgnored)
{
    ASSERT_TRUE(parametersComplete()) << "the controller lacks a parameter";
    start();
    host::ParamChanges& changes = buffers->inputChanges();
    // Two points on Mix's queue: the one at offset 100 is last, and its 0.3 is what state keeps.
    changes.add(kMix, 0, 0.1);
    changes.add(kMix, 100, 0.3);
    int32 index = 0;
    // addParameterData creates an Intensity queue with no points; Intensity must keep its fresh
    // value.
    changes.addParameterData(kIntensity, index); // no points
    runBlock(256);
    const std::vector<float> values = state();
    EXPECT_FLOAT_EQ(values[kMix], 0.3f);
    EXPECT_FLOAT_EQ(values[kIntensity], kFreshState[kIntensity]);
}

TEST_F(ProcessorTest, UnregisteredIdsAndNonFiniteValuesAreIgnored)
{
    ASSERT_TRUE(parametersComplete()) << "the controller lacks a parameter";
    start();
    host::ParamChanges& changes = buffers->inputChanges();
    // IDs 9, 45 and 0xFFFFFFFF must change nothing checked here. NaN for Mix and infinity for
    // Model are dropped, while the finite out-of-range values are clamped into 0 to 1.
    changes.add(9, 0, 0.5);
    changes.add(45, 0, 0.5);
    changes.add(0xFFFFFFFFu, 0, 0.5);
    changes.add(kMix, 0, std::numeric_limits<double>::quiet_NaN());
    changes.add(kModel, 0, std::numeric_limits<double>::infinity());
    changes.add(kIntensity, 0, 1.5); // clamped
    changes.add(kVolume, 0, -3.0);   // clamped
    for (int c = 0; c < 2; ++c)
        for (int k = 0; k < 512; ++k)
            buffers->input(c)[k] = 0.5f * std::sin(0.05f * static_cast<float>(k));
    runBlock(512);
    runBlock(512);

    // Only the second block's output is checked for finite samples.
    const std::vector<float> values = state();
    ASSERT_EQ(values.size(), static_cast<size_t>(kStateFloats));
    EXPECT_FLOAT_EQ(values[kMix], kFreshState[kMix]);
    EXPECT_FLOAT_EQ(values[kModel], kFreshState[kModel]);
    EXPECT_FLOAT_EQ(values[kIntensity], 1.0f);
    EXPECT_FLOAT_EQ(values[kVolume], 0.0f);
    for (int c = 0; c < 2; ++c)
        for (int k = 0; k < 512; ++k)
            ASSERT_TRUE(std::isfinite(buffers->output(c)[k]));
}

TEST_F(ProcessorTest, PresetChangeLoadsTheSlotAndReportsIt)
{
    ASSERT_TRUE(parametersComplete()) << "the controller lacks a parameter";
    start();
    // 2/3 selects slot 3 and 1/3 selects slot 2, so a preset value v picks slot 3v + 1.
    buffers->inputChanges().add(kPreset, 0, 2.0 / 3.0); // slot 3
    runBlock(128);

    host::ParamChanges& out = buffers->outputChanges();
    EXPECT_EQ(out.getParameterCount(), 7);
    // IDs 0 to 5 and 8 are reported, each with one point at offset 0 carrying slot 3's value. Slot
    // 3 starts at 9 + 14 = 23, so ID 2 compares with kFreshState[25], and Model, the slot's
    // seventh value, with kFreshState[29].
    const ParamID reported[] = {0, 1, 2, 3, 4, 5, 8};
    for (ParamID id : reported) {
        host::ParamQueue* queue = out.find(id);
        ASSERT_NE(queue, nullptr) << id;
        ASSERT_EQ(queue->getPointCount(), 1);
        int32 offset = -1;
        ParamValue value = 0;
        queue->getPoint(0, offset, value);
        EXPECT_EQ(offset, 0);
        EXPECT_NEAR(value, kFreshState[9 + 14 + (id == kModel ? 6 : id)], 1e-6) << id;
    }
    // Neither Preset nor Save is echoed back.
    EXPECT_EQ(out.find(kPreset), nullptr);
    EXPECT_EQ(out.find(kSave), nullptr);

    const std::vector<float> values = state();
    EXPECT_FLOAT_EQ(values[kMix], 0.75f);
    EXPECT_FLOAT_EQ(values[kModel], 0.75f); // "Cosmic Defect"
}

TEST_F(ProcessorTest, SaveArmsAOneShotStore)
{
    ASSERT_TRUE(parametersComplete()) << "the controller lacks a parameter";
    start();
    buffers->inputChanges().add(kMix, 0, 0.25);
    // Save arms a store: this block reports nothing, and the next preset change writes the current
    // values into that slot instead of loading it.
    buffers->inputChanges().add(kSave, 0, 1.0);
    runBlock(128);
    EXPECT_EQ(buffers->outputChanges().getParameterCount(), 0);

    buffers->inputChanges().add(kPreset, 0, 1.0 / 3.0); // slot 2
    runBlock(128);
    host::ParamChanges& out = buffers->outputChanges();
    // The only output change is Save returning to 0, disarming; no loaded values are reported.
    ASSERT_EQ(out.getParameterCount(), 1);
    ParamValue save = -1;
    ASSERT_TRUE(out.lastValue(kSave, save));
    EXPECT_EQ(save, 0.0);

    std::vector<float> values = state();
    // Slot 2, indices 16 to 22, now holds the current values: Mix 0.25 as set above, IDs 1 to 5
    // and Model at their fresh values.
    const float slot2[7] = {0.25f, 0.575f, 0.4f, 1.0f, 0.592717f, 0.725364f, 0.0f};
    for (int i = 0; i < 7; ++i)
        EXPECT_NEAR(values[9 + 7 + i], slot2[i], 1e-6) << i;
    // Other slots keep their values.
    for (int i = 0; i < 7; ++i)
        EXPECT_NEAR(values[9 + 14 + i], kFreshState[9 + 14 + i], 1e-6) << i;

    // Disarmed: the next preset change loads again.
    buffers->inputChanges().add(kPreset, 0, 2.0 / 3.0);
    // A normal load again: seven changes, and Mix takes slot 3's value.
    runBlock(128);
    EXPECT_EQ(buffers->outputChanges().getParameterCount(), 7);
    EXPECT_FLOAT_EQ(state()[kMix], 0.75f);
}

TEST_F(ProcessorTest, RestoresTheHostFloatingPointMode)
{
    start();
    for (unsigned int hostMode : {0x1F80u, 0x9FC0u, 0x1F80u | 0x6000u}) {
        // The test's own register value is saved, each mode is set as a host would set it, and the
        // saved value is put back before the expectation, so a failure does not leave the thread
        // in that mode.
        const unsigned int saved = _mm_getcsr();
        _mm_setcsr(hostMode);
        buffers->inputChanges().add(kMix, 0, 0.5);
        ProcessData& data = buffers->prepare(256);
        processor()->process(data);
        const unsigned int after = _mm_getcsr();
        _mm_setcsr(saved);
        // All bits except the low six must be as the host left them.
        EXPECT_EQ(after & ~0x3Fu, hostMode & ~0x3Fu) << std::hex << hostMode;
    }
}

} // namespace
} // namespace integration

namespace integration {
namespace {

// One block's input as the host may hand it: buses, channel tables or single
// channels missing.
enum class Missing { nothing, inputBuses, inputBusRecord, inputChannelTable, bothInputChannels, rightInput };

using HostileBuffersTest = PluginTest;

// Deterministic input from the absolute sample index t; channel 1 is shifted by one radian so the
// channels differ.
float testInput(int t, int channel)
{
    return 0.4f * std::sin(0.03f * static_cast<float>(t) + static_cast<float>(channel));
}

TEST_F(HostileBuffersTest, MissingInputsAreSilence)
{
    const Missing cases[] = {Missing::inputBuses, Missing::inputBusRecord, Missing::inputChannelTable,
                             Missing::bothInputChannels, Missing::rightInput};
    const int n = 512;
    for (Missing missing : cases) {
        // Fresh hostile and reference pairs for each case, so no state carries over between cases.
        auto hostile = startedInstance();
        auto reference = startedInstance();
        ASSERT_TRUE(hostile && reference);
        host::ProcessBuffers hostileBuffers(2, 2, n);
        host::ProcessBuffers referenceBuffers(2, 2, n);
        for (int block = 0; block < 12; ++block) {
            for (int c = 0; c < 2; ++c) {
                for (int k = 0; k < n; ++k) {
                    const float x = testInput(block * n + k, c);
                    // gone marks the channels the reference receives as zeros: both channels in
                    // every case except rightInput, where only channel 1.
                    const bool gone = missing != Missing::rightInput || c == 1;
                    hostileBuffers.input(c)[k] = x;
                    referenceBuffers.input(c)[k] = gone ? 0.0f : x;
                    // The sentinel goes into the hostile output only, so exact equality with the
                    // reference proves every output sample was written.
                    hostileBuffers.output(c)[k] = 12345.0f; // what the host's buffer held
                }
            }
            ProcessData& data = hostileBuffers.prepare(n);
            float* rightless[2] = {hostileBuffers.input(0), nullptr};
            float* nulls[2] = {nullptr, nullptr};
            // A copy of the prepared input bus keeps its channel count while its table is swapped;
            // the local tables live until process returns.
            AudioBusBuffers bus = *data.inputs;
            switch (missing) {
            case Missing::inputBuses:
                data.numInputs = 0;
                data.inputs = nullptr;
                break;
            // The bus count stays nonzero while the pointer is null.
            case Missing::inputBusRecord:
                data.inputs = nullptr;
                break;
            case Missing::inputChannelTable:
                bus.channelBuffers32 = nullptr;
                data.inputs = &bus;
                break;
            case Missing::bothInputChannels:
                bus.channelBuffers32 = nulls;
                data.inputs = &bus;
                break;
            case Missing::rightInput:
                bus.channelBuffers32 = rightless;
                data.inputs = &bus;
                break;
            case Missing::nothing:
                break;
            }
            ASSERT_EQ(hostile->processor()->process(data), kResultOk);
            ASSERT_EQ(reference->processor()->process(referenceBuffers.prepare(n)), kResultOk);
            for (int c = 0; c < 2; ++c)
                for (int k = 0; k < n; ++k)
                    ASSERT_EQ(hostileBuffers.output(c)[k], referenceBuffers.output(c)[k])
                        << "case " << static_cast<int>(missing) << ", block " << block << ", channel " << c << ", sample " << k;
        }
    }
}

TEST_F(HostileBuffersTest, ANullOutputChannelIsSkippedAlone)
{
    auto hostile = startedInstance();
    auto reference = startedInstance();
    ASSERT_TRUE(hostile && reference);
    const int n = 700;
    host::ProcessBuffers hostileBuffers(2, 2, n);
    host::ProcessBuffers referenceBuffers(2, 2, n);
    for (int block = 0; block < 10; ++block) {
        // Left on even blocks, right on odd ones.
        const int skipped = block % 2; // left, then right
        for (int c = 0; c < 2; ++c) {
            for (int k = 0; k < n; ++k) {
                hostileBuffers.input(c)[k] = referenceBuffers.input(c)[k] = testInput(block * n + k, c);
                hostileBuffers.output(c)[k] = 12345.0f;
            }
        }
        ProcessData& data = hostileBuffers.prepare(n);
        float* outputs[2] = {hostileBuffers.output(0), hostileBuffers.output(1)};
        outputs[skipped] = nullptr;
        AudioBusBuffers bus = *data.outputs;
        bus.channelBuffers32 = outputs;
        data.outputs = &bus;
        ASSERT_EQ(hostile->processor()->process(data), kResultOk);
        ASSERT_EQ(reference->processor()->process(referenceBuffers.prepare(n)), kResultOk);
        // The channel that was passed must match the reference exactly, and the null one's buffer
        // must still hold the sentinel.
        const int written = 1 - skipped;
        for (int k = 0; k < n; ++k) {
            ASSERT_EQ(hostileBuffers.output(written)[k], referenceBuffers.output(written)[k]) << block << " " << k;
            ASSERT_EQ(hostileBuffers.output(skipped)[k], 12345.0f) << block << " " << k;
        }
    }
}

// A bit for every output channel whose block is all zeros, and only then.
TEST_F(ProcessorTest, SilenceFlagsMarkTheChannelsThatAreAllZeros)
{
    ASSERT_TRUE(parametersComplete()) << "the controller lacks a parameter";
    start();
    // Sines scaled by left and right; the flags are set to all ones first, so only bits process
    // leaves set remain. Bit 0 is left and bit 1 right, so 3 means both silent.
    auto runFlagged = [&](int n, float left, float right) {
        for (int k = 0; k < n; ++k) {
            buffers->input(0)[k] = left * std::sin(0.05f * static_cast<float>(k));
            buffers->input(1)[k] = right * std::sin(0.05f * static_cast<float>(k));
        }
        ProcessData& data = buffers->prepare(n);
        data.outputs[0].silenceFlags = ~uint64(0); // whatever the host left there
        EXPECT_EQ(processor()->process(data), kResultOk);
        return data.outputs[0].silenceFlags;
    };
    // The engine's first block is its delay: silence on both channels.
    EXPECT_EQ(runFlagged(128, 0.5f, 0.5f), 3u);
    // Once past the delay, both channels carry signal.
    EXPECT_EQ(runFlagged(256, 0.5f, 0.5f), 0u);

    // Dry only at unity: the output is the input, one channel of it silent.
    buffers->inputChanges().add(kMix, 0, 0.0);
    buffers->inputChanges().add(kVolume, 0, 0.5);
    // Eight all-zero blocks precede the pattern.
    for (int block = 0; block < 8; ++block)
        runFlagged(1024, 0.0f, 0.0f);
    // (The output lags the input by 128 samples.)
    EXPECT_EQ(runFlagged(1024, 0.0f, 0.5f), 1u);
    EXPECT_EQ(runFlagged(1024, 0.0f, 0.0f), 1u);
    EXPECT_EQ(runFlagged(1024, 0.5f, 0.0f), 2u);
    EXPECT_EQ(runFlagged(1024, 0.5f, 0.5f), 0u);
    EXPECT_EQ(runFlagged(1024, 0.0f, 0.0f), 0u);
    EXPECT_EQ(runFlagged(1024, 0.0f, 0.0f), 3u);
}

TEST_F(ProcessorTest, SilenceFlagsOnAMonoBus)
{
    start(1);
    // A mono bus has only bit 0: the first 128 samples are the delay, giving 1, and a constant 0.5
    // block clears it.
    ProcessData& data = buffers->prepare(128);
    data.outputs[0].silenceFlags = ~uint64(0);
    EXPECT_EQ(processor()->process(data), kResultOk);
    EXPECT_EQ(data.outputs[0].silenceFlags, 1u);
    for (int k = 0; k < 256; ++k)
        buffers->input(0)[k] = 0.5f;
    ProcessData& loud = buffers->prepare(256);
    EXPECT_EQ(processor()->process(loud), kResultOk);
    EXPECT_EQ(loud.outputs[0].silenceFlags, 0u);
}

} // namespace
} // namespace integration
