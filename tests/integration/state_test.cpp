/*
 * Integration tests of the plugin's saved state as a flat block of kStateFloats floats. They cover
 * a fresh processor's state, a round trip into a second instance through a MemoryStream, and
 * streams that are short, hostile, random or null. Most tests compare state() both right after
 * setState and again after start() and runBlock(), so the directly set state and the state the
 * audio thread has taken over are both checked. Each test that reads values first asserts
 * parametersComplete(), so a missing parameter fails at once rather than as a value mismatch.
 */
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include <public.sdk/source/common/memorystream.h>

#include "plugin_fixture.h"

namespace integration {
namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;

using StateTest = PluginTest;

// Asserts the size first so the loop never reads past actual; each value is compared within 1e-6
// and tagged with its index, so one bad entry does not hide the others.
void expectState(const std::vector<float>& actual, const float* expected, int count)
{
    ASSERT_EQ(actual.size(), static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        EXPECT_NEAR(actual[i], expected[i], 1e-6) << "value " << i;
}

TEST_F(StateTest, FreshProcessorWritesThirtySevenFloats)
{
    ASSERT_TRUE(parametersComplete()) << "the controller lacks a parameter";
    expectState(state(), kFreshState, kStateFloats);
}

TEST_F(StateTest, RoundTripThroughAnotherProcessor)
{
    ASSERT_TRUE(parametersComplete()) << "the controller lacks a parameter";
    start();
    // Two queued changes, 0.3 then 0.5, before one 64-sample block, so the saved state comes from
    // a processed block and not only from fresh values.
    buffers->inputChanges().add(0, 0, 0.3);
    buffers->inputChanges().add(8, 0, 0.5);
    runBlock(64);
    const std::vector<float> saved = state();
    ASSERT_EQ(saved.size(), static_cast<size_t>(kStateFloats));

    std::string error;
    auto other = host::PluginInstance::create(*module, error);
    ASSERT_TRUE(other) << error;
    MemoryStream stream;
    int32 written = 0;
    // The saved floats go into the new stream as raw bytes with no header.
    const std::vector<uint8_t> bytes = floatBytes(saved);
    stream.write(const_cast<uint8_t*>(bytes.data()), static_cast<int32>(bytes.size()), &written);
    // Write leaves the position at the end, so the seek back to 0 is needed or setState would find
    // nothing to read.
    stream.seek(0, IBStream::kIBSeekSet, nullptr);
    EXPECT_EQ(other->component()->setState(&stream), kResultOk);

    MemoryStream out;
    ASSERT_EQ(other->component()->getState(&out), kResultOk);
    // Four bytes per float and nothing else, so the size alone shows whether every value was
    // written.
    ASSERT_EQ(out.getSize(), kStateFloats * 4);
    std::vector<uint8_t> outBytes(static_cast<size_t>(out.getSize()));
    std::memcpy(outBytes.data(), out.getData(), outBytes.size());
    EXPECT_EQ(bytesToFloats(outBytes), saved);

    // Also once the audio thread has taken it over.
    ASSERT_TRUE(other->start(44100.0, 512));
    // Two inputs, two outputs and 512 frames, matching start(44100.0, 512), so prepare(512) is one
    // full block.
    host::ProcessBuffers otherBuffers(2, 2, 512);
    other->processor()->process(otherBuffers.prepare(512));
    MemoryStream after;
    ASSERT_EQ(other->component()->getState(&after), kResultOk);
    std::vector<uint8_t> afterBytes(static_cast<size_t>(after.getSize()));
    std::memcpy(afterBytes.data(), after.getData(), afterBytes.size());
    EXPECT_EQ(bytesToFloats(afterBytes), saved);
}

TEST_F(StateTest, ShortStreamAppliesWhatItHoldsAndLeavesPresetsAlone)
{
    ASSERT_TRUE(parametersComplete()) << "the controller lacks a parameter";
    const std::vector<float> five = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f};
    // Five floats instead of kStateFloats: the call reports kResultFalse yet still applies them,
    // and entries 5 onward keep their fresh values.
    EXPECT_EQ(setState(five), kResultFalse);
    std::vector<float> expected(kFreshState, kFreshState + kStateFloats);
    for (int i = 0; i < 5; ++i)
        expected[i] = five[i];
    expectState(state(), expected.data(), kStateFloats);

    // The same after the audio thread applied it.
    start();
    runBlock(64);
    expectState(state(), expected.data(), kStateFloats);

    // A stream cut inside the preset part keeps the values it holds.
    std::vector<float> partial(kFreshState, kFreshState + 12);
    // Twelve fresh floats with index 9 changed; the stream ends after index 11, and 0.125 must
    // survive both setState and a processed block.
    partial[9] = 0.125f;
    EXPECT_EQ(setState(partial), kResultFalse);
    runBlock(64);
    EXPECT_FLOAT_EQ(state()[9], 0.125f);
}

// Preset and Save come back as they were, so a host that writes back what it
// read finds them in place; the restore itself loads and stores nothing.
TEST_F(StateTest, RestoredPresetAndSaveStandAsTheyWere)
{
    ASSERT_TRUE(parametersComplete()) << "the controller lacks a parameter";
    std::vector<float> values(kFreshState, kFreshState + kStateFloats);
    values[6] = 1.0f;
    values[7] = 1.0f;
    EXPECT_EQ(setState(values), kResultOk);
    start();
    runBlock(64);
    // Exact equality, not a tolerance: every float must come back unchanged after a block has run.
    EXPECT_EQ(state(), values);
}

TEST_F(StateTest, HostileValuesAreClampedOrIgnored)
{
    ASSERT_TRUE(parametersComplete()) << "the controller lacks a parameter";
    std::vector<float> values(kFreshState, kFreshState + kStateFloats);
    values[0] = std::numeric_limits<float>::quiet_NaN();
    values[1] = std::numeric_limits<float>::infinity();
    values[2] = 7.0f;
    values[3] = -2.0f;
    values[20] = -std::numeric_limits<float>::infinity();
    values[21] = 1e30f;
    EXPECT_EQ(setState(values), kResultOk);
    start();
    runBlock(64);
    const std::vector<float> after = state();
    // Non-finite entries fall back to the fresh value, while finite ones outside [0,1] are
    // clamped: 7.0 to 1.0, -2.0 to 0.0 and 1e30 to 1.0.
    EXPECT_FLOAT_EQ(after[0], kFreshState[0]);
    EXPECT_FLOAT_EQ(after[1], kFreshState[1]);
    EXPECT_FLOAT_EQ(after[2], 1.0f);
    EXPECT_FLOAT_EQ(after[3], 0.0f);
    EXPECT_FLOAT_EQ(after[20], kFreshState[20]);
    EXPECT_FLOAT_EQ(after[21], 1.0f);
}

TEST_F(StateTest, NullStreamsAreRefused)
{
    // Both directions refuse a null stream with kResultFalse; no parametersComplete check is
    // needed since no values are read.
    EXPECT_EQ(component()->setState(nullptr), kResultFalse);
    EXPECT_EQ(component()->getState(nullptr), kResultFalse);
}

TEST_F(StateTest, RandomStreamsNeverBreakIt)
{
    ASSERT_TRUE(parametersComplete()) << "the controller lacks a parameter";
    start();
    // A fixed seed makes the round number in a failure message reproduce the same stream.
    std::mt19937 random(20261213);
    // Lengths from 0 to 200 bytes include empty streams and streams whose length is not a multiple
    // of four.
    std::uniform_int_distribution<int> length(0, 200);
    std::uniform_int_distribution<int> byte(0, 255);
    // Styles 0 and 1 overwrite the random bytes; styles 2 and 3 leave them fully random.
    std::uniform_int_distribution<int> kind(0, 3);
    // Both inputs carry a sine of amplitude 0.5 over 256 frames, so each runBlock(256) processes a
    // real signal.
    for (int c = 0; c < 2; ++c)
        for (int k = 0; k < 256; ++k)
            buffers->input(c)[k] = 0.5f * std::sin(0.07f * static_cast<float>(k));

    for (int round = 0; round < 3000; ++round) {
        std::vector<uint8_t> bytes(static_cast<size_t>(length(random)));
        const int style = kind(random);
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<uint8_t>(byte(random));
        if (style == 0) {
            // Plausible floats, some just outside the range.
            for (size_t i = 0; i + 4 <= bytes.size(); i += 4) {
                // byte/200 - 0.1 spans -0.1 to 1.175 (0 gives -0.1, 255 gives 1.175), so some
                // values fall just outside [0,1].
                const float v = static_cast<float>(byte(random)) / 200.0f - 0.1f;
                std::memcpy(&bytes[i], &v, 4);
            }
        } else if (style == 1) {
            // Many NaNs and infinities.
            for (size_t i = 0; i + 4 <= bytes.size(); i += 8) {
                const float v = (i / 8) % 2 ? std::numeric_limits<float>::quiet_NaN()
                                            : -std::numeric_limits<float>::infinity();
                std::memcpy(&bytes[i], &v, 4);
            }
        }
        // The result is ignored; only the state left behind is checked.
        setState(bytes);
        // Every seventh round, round 0 included, runs a block so the audio thread's copy is
        // exercised too: 429 blocks over 3000 rounds.
        if (round % 7 == 0)
            runBlock(256);
        const std::vector<float> values = state();
        ASSERT_EQ(values.size(), static_cast<size_t>(kStateFloats)) << round;
        // Whatever the stream held, each value must be finite and inside [0,1].
        for (int i = 0; i < kStateFloats; ++i) {
            ASSERT_TRUE(std::isfinite(values[i])) << round << " " << i;
            ASSERT_GE(values[i], 0.0f) << round << " " << i;
            ASSERT_LE(values[i], 1.0f) << round << " " << i;
        }
        // Outputs are only new after a processed round, so other rounds skip the output check.
        if (round % 7 != 0)
            continue;
        for (int c = 0; c < 2; ++c) {
            for (int k = 0; k < 256; ++k) {
                ASSERT_TRUE(std::isfinite(buffers->output(c)[k])) << round;
            }
        }
    }
}

} // namespace
} // namespace integration
