// Restores as hosts make them: the state, then every parameter written back
// with the value the host read (a saved preset applied, a project reopened,
// every value resent at transport start). On every face the sound afterwards
// is the restored state's, to the bit, and the host reads back what it restored.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <public.sdk/source/common/memorystream.h>

#include "lilv_host.h"
#include "vst2_host.h"
#include "vst3_face.h"

using namespace Steinberg;
using namespace lv2test;

namespace {

constexpr int kParams = 9;
constexpr int kPreset = 6;
constexpr int kSave = 7;
constexpr int kBlock = 512;

Lv2World& world()
{
    static Lv2World w;
    return w;
}

const Stereo& input()
{
    static const Stereo signal = testSignal(24000, 44100);
    return signal;
}

// Plain values for ids 0 to 5 and 8 (Model).
struct Settings {
    double plain[7];
};
constexpr int kSettingIds[7] = {0, 1, 2, 3, 4, 5, 8};

void apply(Vst3Face& face, const Settings& settings)
{
    for (int k = 0; k < 7; ++k)
        face.setPlain(kSettingIds[k], settings.plain[k]);
    face.flush();
}

// What the host saved: a state whose Preset and Save stand at the values given.
// With a slot, the settings were stored into it first and changed since, so
// a load of that slot would be heard.
std::vector<uint8_t> savedState(int slot, bool saveArmed)
{
    Vst3Face face(44100, kBlock);
    apply(face, {{0.1, -3, 4, 20, 500, 90, 2}});
    if (slot > 0) {
        face.setNormalized(kSave, 1.0);
        face.flush();
        face.setNormalized(kPreset, (slot - 1) / 3.0);
        face.flush();
    }
    // The case: "Mix" at 0, the dry signal.
    apply(face, {{0, 5, -2, 200, 150, 400, 3}});
    if (saveArmed) {
        face.setNormalized(kSave, 1.0);
        face.flush();
    }
    return face.state();
}

Stereo referenceSound(const std::vector<uint8_t>& state)
{
    Vst3Face face(44100, kBlock);
    EXPECT_TRUE(face.setState(state));
    return face.render(input());
}

std::vector<int> order(bool reverse)
{
    std::vector<int> ids;
    for (int i = 0; i < kParams; ++i)
        ids.push_back(reverse ? kParams - 1 - i : i);
    return ids;
}

enum class Face { vst2Suspended, vst2Running, vst3OneCall, vst3CallEach, lv2 };

struct Case {
    const char* name;
    Face face;
    bool reverse;
};

// Each face restores into a fresh instance, then reports its sound; what the
// host reads back is checked on the way.
Stereo restoreVst2(const std::vector<uint8_t>& state, bool running, bool reverse)
{
    std::string error;
    static std::unique_ptr<host::Vst2Library> library = host::Vst2Library::open(TRUMBLEX44_VST2_LIBRARY, error);
    if (!library) {
        ADD_FAILURE() << error;
        return {};
    }
    std::unique_ptr<host::Vst2Effect> effect = host::Vst2Effect::create(library->entry("VSTPluginMain"), error);
    if (!effect) {
        ADD_FAILURE() << error;
        return {};
    }
    if (running)
        effect->resume(44100.f, kBlock);
    // The wrapper's chunk: the two state sizes, then the component state.
    std::vector<char> chunk(16 + state.size(), 0);
    const uint64_t size = state.size();
    for (int b = 0; b < 8; ++b)
        chunk[static_cast<size_t>(b)] = static_cast<char>((size >> (8 * b)) & 0xFF);
    std::memcpy(chunk.data() + 16, state.data(), state.size());
    EXPECT_EQ(effect->setChunk(chunk), 1);

    const std::vector<float> values = toFloats(state);
    std::vector<float> readBack(kParams);
    for (int i = 0; i < kParams; ++i)
        readBack[static_cast<size_t>(i)] = effect->getParameter(i);
    for (int i = 0; i < kParams; ++i)
        EXPECT_EQ(readBack[static_cast<size_t>(i)], values[static_cast<size_t>(i)]) << "read back " << i;
    for (int i : order(reverse))
        effect->setParameter(i, readBack[static_cast<size_t>(i)]);
    for (int i = 0; i < kParams; ++i)
        EXPECT_EQ(effect->getParameter(i), values[static_cast<size_t>(i)]) << "after the writes " << i;

    if (!running)
        effect->resume(44100.f, kBlock);
    std::vector<std::vector<float>> in(input().begin(), input().end());
    std::vector<std::vector<float>> out;
    effect->process(in, out, kBlock);
    const std::vector<char> after = effect->chunk();
    EXPECT_EQ(std::vector<uint8_t>(after.begin() + 16, after.end()), state) << "the state after";
    return {out[0], out[1]};
}

Stereo restoreVst3(const std::vector<uint8_t>& state, bool callEach, bool reverse)
{
    Vst3Face face(44100, kBlock);
    EXPECT_TRUE(face.setState(state));
    Vst::IEditController* controller = face.controller();
    MemoryStream stream(const_cast<uint8_t*>(state.data()), static_cast<TSize>(state.size()));
    EXPECT_EQ(controller->setComponentState(&stream), kResultOk);

    // The host sends back what it reads, to the controller and the processor.
    const std::vector<float> values = toFloats(state);
    for (int i : order(reverse)) {
        const auto id = static_cast<Vst::ParamID>(i);
        const double value = controller->getParamNormalized(id);
        EXPECT_EQ(value, values[static_cast<size_t>(i)]) << "read back " << i;
        controller->setParamNormalized(id, value);
        face.setNormalized(i, value);
        if (callEach)
            face.flush();
    }
    for (int i = 0; i < kParams; ++i)
        EXPECT_EQ(controller->getParamNormalized(static_cast<Vst::ParamID>(i)), values[static_cast<size_t>(i)])
            << "after the writes " << i;
    const Stereo sound = face.render(input());
    EXPECT_EQ(face.state(), state) << "the state after";
    return sound;
}

Stereo restoreLv2(const std::vector<uint8_t>& state)
{
    // What an LV2 host saved: the chunk and the ports as they stood.
    const std::vector<float> values = toFloats(state);
    Vst3Face plains(44100, kBlock);
    Lv2Instance source(world(), 44100);
    EXPECT_EQ(source.restoreChunk(state), LV2_STATE_SUCCESS);
    for (const PortParam& port : kPortParams)
        source.set(port.symbol, static_cast<float>(plains.controller()->normalizedParamToPlain(
                                    static_cast<Vst::ParamID>(port.id), values[static_cast<size_t>(port.id)])));
    LilvState* saved = source.saveState();

    Lv2Instance lv2(world(), 44100);
    EXPECT_TRUE(lv2.valid());
    lv2.restoreState(saved);
    lilv_state_free(saved);
    for (const PortParam& port : kPortParams)
        EXPECT_EQ(lv2.get(port.symbol), source.get(port.symbol)) << port.symbol;
    const Stereo sound = lv2.render(input(), 700, true);
    EXPECT_EQ(lv2.saveChunk(), state) << "the state after";
    return sound;
}

void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.name;
}

class RestoreOrder : public ::testing::TestWithParam<Case> {};

TEST_P(RestoreOrder, SoundsAndReadsBackAsTheRestoredState)
{
    const Case& c = GetParam();
    // The case (Preset at slot 1, untouched), and a state saved with
    // slot 3 selected and Save armed, whose settings differ from slot 3.
    for (const auto& saved : {savedState(0, false), savedState(3, true)}) {
        SCOPED_TRACE(toFloats(saved)[kPreset]);
        ASSERT_EQ(saved.size(), 37 * sizeof(float));
        const Stereo reference = referenceSound(saved);
        Stereo sound;
        switch (c.face) {
        case Face::vst2Suspended: sound = restoreVst2(saved, false, c.reverse); break;
        case Face::vst2Running: sound = restoreVst2(saved, true, c.reverse); break;
        case Face::vst3OneCall: sound = restoreVst3(saved, false, c.reverse); break;
        case Face::vst3CallEach: sound = restoreVst3(saved, true, c.reverse); break;
        case Face::lv2: sound = restoreLv2(saved); break;
        }
        EXPECT_TRUE(sound == reference) << "the sound differs from the restored state's";
    }
}

const Case kCases[] = {
    {"Vst2ChunkThenIndexOrderSuspended", Face::vst2Suspended, false},
    {"Vst2ChunkThenReverseOrderSuspended", Face::vst2Suspended, true},
    {"Vst2ChunkThenIndexOrderRunning", Face::vst2Running, false},
    {"Vst2ChunkThenReverseOrderRunning", Face::vst2Running, true},
    {"Vst3StatesThenIndexOrderInOneCall", Face::vst3OneCall, false},
    {"Vst3StatesThenReverseOrderInOneCall", Face::vst3OneCall, true},
    {"Vst3StatesThenIndexOrderACallEach", Face::vst3CallEach, false},
    {"Vst3StatesThenReverseOrderACallEach", Face::vst3CallEach, true},
    {"Lv2StateThenEveryPort", Face::lv2, false},
};

INSTANTIATE_TEST_SUITE_P(Faces, RestoreOrder, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& param) { return std::string(param.param.name); });

} // namespace
