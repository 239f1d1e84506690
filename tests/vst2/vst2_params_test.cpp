// Parameters between host, controller and processor: host values reach both
// sides, and the processor's own changes come back to the host.
#include <algorithm>
#include <cstring>

#include "vst2_fixture.h"

namespace vst2test {
namespace {

using Vst2ParamsTest = Vst2Test;

std::vector<host::Vst2HostEvent> automations(const std::vector<host::Vst2HostEvent>& events)
{
    std::vector<host::Vst2HostEvent> out;
    std::copy_if(events.begin(), events.end(), std::back_inserter(out),
                 [](const host::Vst2HostEvent& e) { return e.opcode == audioMasterAutomate; });
    std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.index < b.index; });
    return out;
}

// One block, so queued values reach the processor.
void runBlock(host::Vst2Effect& effect)
{
    std::vector<std::vector<float>> input(2, std::vector<float>(256, 0.f));
    std::vector<std::vector<float>> output;
    effect.process(input, output, 256);
}

TEST_F(Vst2ParamsTest, PresetLoadIsReportedBackThroughAutomation)
{
    std::unique_ptr<host::Vst2Effect> effect = makeEffect();
    ASSERT_NE(effect, nullptr);
    if (effect->effect()->numParams < kTrumblexParams)
        GTEST_SKIP() << "the parameter chain is incomplete";
    effect->resume(44100.f, 256);
    effect->setParameter(kPreset, presetValue(3));
    EXPECT_FLOAT_EQ(effect->getParameter(kPreset), presetValue(3)) << "the controller has the value at once";
    runBlock(*effect);
    EXPECT_TRUE(effect->takeEvents().empty()) << "nothing is reported from the audio callback";

    effect->dispatch(effEditIdle);
    const std::vector<host::Vst2HostEvent> reported = automations(effect->takeEvents());
    struct Expected {
        int index;
        float value;
    };
    // Slot 3: Mix 0.75, Intensity 0 dB, Volume 0 dB, Res N 75, Res W 47, Frequency 30, "Cosmic Defect".
    static const Expected slot3[] = {{0, 0.75f},     {1, 0.5f},      {2, 0.5f},  {3, 0.62502f},
                                     {4, 0.557366f}, {5, 0.492374f}, {8, 0.75f}};
    ASSERT_EQ(reported.size(), std::size(slot3));
    for (size_t i = 0; i < reported.size(); ++i) {
        SCOPED_TRACE(slot3[i].index);
        EXPECT_EQ(reported[i].index, slot3[i].index);
        EXPECT_NEAR(reported[i].opt, slot3[i].value, 1e-5);
        EXPECT_FLOAT_EQ(effect->getParameter(slot3[i].index), reported[i].opt);
    }
    EXPECT_EQ(effect->text(effGetParamDisplay, kMix), "0.75");

    // Delivered once only.
    effect->dispatch(effEditIdle);
    EXPECT_TRUE(effect->takeEvents().empty());
}

TEST_F(Vst2ParamsTest, ReportsAlsoArriveWithTheNextOrdinaryRequest)
{
    std::unique_ptr<host::Vst2Effect> effect = makeEffect();
    ASSERT_NE(effect, nullptr);
    if (effect->effect()->numParams < kTrumblexParams)
        GTEST_SKIP() << "the parameter chain is incomplete";
    effect->resume(44100.f, 256);
    effect->setParameter(kPreset, presetValue(4));
    runBlock(*effect);
    // A host without an editor window never idles the editor.
    effect->text(effGetParamDisplay, kMix);
    EXPECT_EQ(automations(effect->takeEvents()).size(), 7u);
    EXPECT_FLOAT_EQ(effect->getParameter(kModel), 1.f);
}

TEST_F(Vst2ParamsTest, SaveStoresIntoTheSlotAndIsReportedCleared)
{
    std::unique_ptr<host::Vst2Effect> effect = makeEffect();
    ASSERT_NE(effect, nullptr);
    if (effect->effect()->numParams < kTrumblexParams)
        GTEST_SKIP() << "the parameter chain is incomplete";
    effect->resume(44100.f, 256);
    effect->setParameter(kMix, 0.1f);
    runBlock(*effect);
    effect->setParameter(kSave, 1.f);
    runBlock(*effect);
    effect->setParameter(kPreset, presetValue(2));
    runBlock(*effect);
    effect->dispatch(effEditIdle);
    const std::vector<host::Vst2HostEvent> cleared = automations(effect->takeEvents());
    ASSERT_EQ(cleared.size(), 1u);
    EXPECT_EQ(cleared[0].index, kSave);
    EXPECT_EQ(cleared[0].opt, 0.f);
    EXPECT_EQ(effect->getParameter(kSave), 0.f);

    // Slot 1 and back to slot 2: the stored mix returns.
    effect->setParameter(kPreset, presetValue(1));
    runBlock(*effect);
    effect->dispatch(effEditIdle);
    EXPECT_FLOAT_EQ(effect->getParameter(kMix), 0.8f);
    effect->setParameter(kPreset, presetValue(2));
    runBlock(*effect);
    effect->dispatch(effEditIdle);
    EXPECT_NEAR(effect->getParameter(kMix), 0.1f, 1e-6);
}

// Preset slot 3 (Mix 0.75) and Mix 0.1 before one block, in either order:
// what the host reads back, what the editor shows and what the host is told
// last are the value the sound uses, which the saved state holds.
class Vst2PresetAndValueTest : public Vst2Test, public ::testing::WithParamInterface<bool> {};

TEST_P(Vst2PresetAndValueTest, TheHostReadsBackWhatTheSoundUses)
{
    const bool presetFirst = GetParam();
    std::unique_ptr<host::Vst2Effect> effect = makeEffect();
    ASSERT_NE(effect, nullptr);
    ASSERT_GE(effect->effect()->numParams, kTrumblexParams);
    effect->resume(44100.f, 256);
    if (presetFirst)
        effect->setParameter(kPreset, presetValue(3));
    effect->setParameter(kMix, 0.1f);
    if (!presetFirst)
        effect->setParameter(kPreset, presetValue(3));
    runBlock(*effect);
    effect->dispatch(effEditIdle);

    const float expected = presetFirst ? 0.1f : 0.75f;
    const std::vector<char> state = effect->chunk();
    ASSERT_GE(state.size(), 20u);
    float used = 0.f;
    std::memcpy(&used, state.data() + 16 + 4 * kMix, sizeof used);
    EXPECT_NEAR(used, expected, 1e-6) << "the sound";
    EXPECT_NEAR(effect->getParameter(kMix), expected, 1e-6) << "getParameter";
    EXPECT_EQ(effect->text(effGetParamDisplay, kMix), presetFirst ? "0.10" : "0.75");
    float told = -1.f;
    for (const host::Vst2HostEvent& event : effect->takeEvents())
        if (event.opcode == audioMasterAutomate && event.index == kMix)
            told = event.opt;
    EXPECT_NEAR(told, expected, 1e-6) << "the last audioMasterAutomate";

    // And it stays so.
    runBlock(*effect);
    effect->dispatch(effEditIdle);
    EXPECT_NEAR(effect->getParameter(kMix), expected, 1e-6);
}

INSTANTIATE_TEST_SUITE_P(BothOrders, Vst2PresetAndValueTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& p) {
                             return p.param ? "PresetThenValue" : "ValueThenPreset";
                         });

} // namespace
} // namespace vst2test
