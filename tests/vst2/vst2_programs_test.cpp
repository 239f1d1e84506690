// The preset slots as the host's programs, writes that change nothing, and
// the host's bypass.
#include <cstring>

#include "vst2_fixture.h"

namespace vst2test {
namespace {

using Vst2ProgramsTest = Vst2Test;

std::string programName(host::Vst2Effect& effect, int index)
{
    char name[256] = {};
    if (effect.dispatch(effGetProgramNameIndexed, index, 0, name) != 1)
        return "(none)";
    return name;
}

std::vector<char> chunkAt(host::Vst2Effect& effect, int index)
{
    void* data = nullptr;
    const VstIntPtr size = effect.dispatch(effGetChunk, index, 0, &data);
    if (size <= 0 || !data)
        return {};
    return std::vector<char>(static_cast<char*>(data), static_cast<char*>(data) + size);
}

float valueIn(const std::vector<char>& chunk, int index)
{
    float v = 0;
    std::memcpy(&v, chunk.data() + 16 + 4 * index, sizeof v);
    return v;
}

Channels render(host::Vst2Effect& effect, const Channels& input)
{
    Channels output;
    effect.process(input, output, 256);
    return output;
}

TEST_F(Vst2ProgramsTest, TheFourSlotsAreThePrograms)
{
    std::unique_ptr<host::Vst2Effect> effect = makeEffect();
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effect->effect()->numPrograms, 4);
    const char* const names[] = {"1 Rirer Odo", "2 Rusty Tin", "3 Cosmic Defect", "4 Pixel Dancer"};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(programName(*effect, i), names[i]) << i;
    EXPECT_EQ(programName(*effect, 4), "(none)");
    EXPECT_EQ(programName(*effect, -1), "(none)");
    EXPECT_EQ(effect->dispatch(effGetProgram), 0);
    EXPECT_EQ(effect->text(effGetProgramName), "1 Rirer Odo");

    // Choosing one loads it as the Preset parameter does, with no block needed.
    effect->dispatch(effSetProgram, 0, 2);
    EXPECT_EQ(effect->dispatch(effGetProgram), 2);
    EXPECT_EQ(effect->text(effGetProgramName), "3 Cosmic Defect");
    EXPECT_FLOAT_EQ(effect->getParameter(kPreset), presetValue(3));
    EXPECT_FLOAT_EQ(effect->getParameter(kMix), 0.75f);
    EXPECT_FLOAT_EQ(effect->getParameter(kModel), 0.75f);
    EXPECT_FLOAT_EQ(valueIn(effect->chunk(), kMix), 0.75f);

    // The program in place named again changes nothing; out of range neither.
    effect->setParameter(kMix, 0.1f);
    for (VstIntPtr program : {VstIntPtr(2), VstIntPtr(4), VstIntPtr(-1)}) {
        effect->dispatch(effSetProgram, 0, program);
        EXPECT_FLOAT_EQ(effect->getParameter(kMix), 0.1f) << program;
        EXPECT_EQ(effect->dispatch(effGetProgram), 2) << program;
    }
}

// Hosts save a single program (an .fxp) through the program chunk: it brings
// back exactly what was heard.
TEST_F(Vst2ProgramsTest, AProgramChunkBringsBackWhatWasHeard)
{
    std::unique_ptr<host::Vst2Effect> a = makeEffect();
    std::unique_ptr<host::Vst2Effect> b = makeEffect();
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    a->dispatch(effSetProgram, 0, 1);
    a->setParameter(kMix, 0.3f);
    const std::vector<char> program = chunkAt(*a, 1);
    ASSERT_EQ(program, chunkAt(*a, 0)) << "the program's chunk is the whole state";
    b->dispatch(Steinberg::Vst::Vst2Abi::kEffBeginSetProgram);
    EXPECT_EQ(b->dispatch(effSetChunk, 1, static_cast<VstIntPtr>(program.size()), const_cast<char*>(program.data())),
              1);
    b->dispatch(Steinberg::Vst::Vst2Abi::kEffEndSetProgram);
    EXPECT_EQ(b->dispatch(effGetProgram), 1);
    EXPECT_FLOAT_EQ(b->getParameter(kMix), 0.3f);

    a->resume(44100.f, 256);
    b->resume(44100.f, 256);
    const Channels input = {noise(8192, 1), noise(8192, 2)};
    EXPECT_TRUE(render(*a, input) == render(*b, input));
}

// A write of Preset or Save with the value it holds, or with one that names
// the same slot, loads and stores nothing; a change of Preset loads.
TEST_F(Vst2ProgramsTest, WritesThatChangeNothingDoNothing)
{
    struct Case {
        const char* what;
        int index;
        float value;
        bool loads;
    };
    static const Case cases[] = {
        {"Preset as it is", kPreset, 0.f, false},
        {"Preset within its slot", kPreset, 0.1f, false},
        {"Save as it is", kSave, 0.f, false},
        {"Preset changed", kPreset, presetValue(2), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (bool resumed : {false, true}) {
            SCOPED_TRACE(resumed ? "resumed" : "suspended");
            std::unique_ptr<host::Vst2Effect> effect = makeEffect();
            ASSERT_NE(effect, nullptr);
            if (resumed)
                effect->resume(44100.f, 256);
            effect->setParameter(kMix, 0.1f);
            const std::vector<char> before = effect->chunk();
            effect->setParameter(c.index, c.value);
            if (resumed)
                render(*effect, {std::vector<float>(256), std::vector<float>(256)});
            const std::vector<char> after = effect->chunk();
            EXPECT_FLOAT_EQ(valueIn(after, kMix), c.loads ? 0.7f : 0.1f);
            EXPECT_FLOAT_EQ(effect->getParameter(kMix), c.loads ? 0.7f : 0.1f);
            // The slots themselves never change.
            EXPECT_TRUE(std::equal(before.begin() + 16 + 4 * 9, before.end(), after.begin() + 16 + 4 * 9));
        }
    }
}

// The host's bypass: the input as it came, delayed by the latency the host
// was given, switched with a short crossfade; the latency stays.
TEST_F(Vst2ProgramsTest, BypassPassesTheInputDelayedByTheLatency)
{
    std::unique_ptr<host::Vst2Effect> bypassed = makeEffect();
    std::unique_ptr<host::Vst2Effect> plain = makeEffect();
    ASSERT_NE(bypassed, nullptr);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(bypassed->dispatch(effCanDo, 0, 0, const_cast<char*>("bypass")), 1);
    const int latency = bypassed->effect()->initialDelay;
    ASSERT_GT(latency, 0);
    bypassed->resume(44100.f, 256);
    plain->resume(44100.f, 256);

    // Switched on before the first block: exact from the start.
    EXPECT_EQ(bypassed->dispatch(Steinberg::Vst::Vst2Abi::kEffSetBypass, 0, 1), 1);
    const Channels input = {noise(44100, 3), noise(44100, 4)};
    const Channels dry = render(*bypassed, input);
    const Channels wet = render(*plain, input);
    for (int c = 0; c < 2; ++c) {
        for (int n = 0; n < latency; ++n)
            ASSERT_EQ(dry[c][n], 0.f) << n;
        for (size_t n = static_cast<size_t>(latency); n < input[c].size(); ++n)
            ASSERT_EQ(dry[c][n], input[c][n - static_cast<size_t>(latency)]) << n;
    }
    EXPECT_EQ(bypassed->effect()->initialDelay, latency);

    // Switched off: a fade of 10 ms back to the processed sound, which then
    // is the sound of an instance never bypassed.
    bypassed->dispatch(Steinberg::Vst::Vst2Abi::kEffSetBypass, 0, 0);
    const Channels back = render(*bypassed, input);
    const Channels reference = render(*plain, input);
    for (int c = 0; c < 2; ++c) {
        EXPECT_NE(back[c][100], reference[c][100]) << "fading";
        for (size_t n = 441; n < input[c].size(); ++n)
            ASSERT_EQ(back[c][n], reference[c][n]) << n;
    }
    (void)wet;
}

} // namespace
} // namespace vst2test
