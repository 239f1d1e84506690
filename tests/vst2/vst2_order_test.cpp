// Host and editor changes reach the processor in the order they were made,
// within a block and across blocks, however many come before a block.
#include <cstring>

#include "vst2_fixture.h"

namespace vst2test {
namespace {

using Vst2OrderTest = Vst2Test;

// The parameters a preset slot holds, in the order the state stores them.
constexpr int kSlotParams[] = {0, 1, 2, 3, 4, 5, 8};
constexpr size_t kSlotSize = std::size(kSlotParams);

float floatAt(const std::vector<char>& chunk, size_t index)
{
    float value;
    std::memcpy(&value, chunk.data() + 16 + 4 * index, sizeof value);
    return value;
}

std::vector<float> settings(const std::vector<char>& chunk)
{
    std::vector<float> values;
    for (int id : kSlotParams)
        values.push_back(floatAt(chunk, static_cast<size_t>(id)));
    return values;
}

std::vector<float> slot(const std::vector<char>& chunk, int number)
{
    std::vector<float> values;
    for (size_t k = 0; k < kSlotSize; ++k)
        values.push_back(floatAt(chunk, kTrumblexParams + static_cast<size_t>(number - 1) * kSlotSize + k));
    return values;
}

void runBlock(host::Vst2Effect& effect)
{
    std::vector<std::vector<float>> input(2, std::vector<float>(128, 0.f));
    std::vector<std::vector<float>> output;
    effect.process(input, output, 128);
}

// Resumed with blocks, or suspended, where only the chunk's flush applies changes.
class Vst2SaveOrderTest : public Vst2Test, public ::testing::WithParamInterface<bool> {
protected:
    std::unique_ptr<host::Vst2Effect> makeEffectAsParam()
    {
        std::unique_ptr<host::Vst2Effect> effect = makeEffect();
        if (effect && GetParam())
            effect->resume(44100.f, 128);
        return effect;
    }
    void blockIfResumed(host::Vst2Effect& effect)
    {
        if (GetParam())
            runBlock(effect);
    }
};

// Save = 1 then a preset click before the next block (always so while the
// plug-in is suspended) stores the settings into the slot and disarms Save.
TEST_P(Vst2SaveOrderTest, SaveThenPresetInOneBlockStores)
{
    std::unique_ptr<host::Vst2Effect> effect = makeEffectAsParam();
    ASSERT_NE(effect, nullptr);
    effect->setParameter(kMix, 0.1f);
    effect->setParameter(kVolume, 0.2f);
    blockIfResumed(*effect);
    const std::vector<char> before = effect->chunk();
    ASSERT_EQ(before.size(), 164u);
    ASSERT_NE(slot(before, 3), settings(before)) << "the slot differs to begin with";

    effect->setParameter(kSave, 1.f);
    effect->setParameter(kPreset, presetValue(3));
    blockIfResumed(*effect);
    const std::vector<char> after = effect->chunk();
    EXPECT_EQ(slot(after, 3), settings(before)) << "stored";
    EXPECT_EQ(settings(after), settings(before)) << "nothing loaded";
    EXPECT_FLOAT_EQ(floatAt(after, kMix), 0.1f);
    EXPECT_EQ(slot(after, 1), slot(before, 1));

    effect->dispatch(effEditIdle);
    EXPECT_EQ(effect->getParameter(kSave), 0.f) << "disarmed";
    EXPECT_FLOAT_EQ(effect->getParameter(kMix), 0.1f);
}

TEST_P(Vst2SaveOrderTest, PresetThenSaveLoadsThenArms)
{
    std::unique_ptr<host::Vst2Effect> effect = makeEffectAsParam();
    ASSERT_NE(effect, nullptr);
    effect->setParameter(kMix, 0.1f);
    const std::vector<char> before = effect->chunk();

    effect->setParameter(kPreset, presetValue(3));
    effect->setParameter(kSave, 1.f);
    blockIfResumed(*effect);
    const std::vector<char> loaded = effect->chunk();
    EXPECT_EQ(settings(loaded), slot(before, 3)) << "loaded";
    EXPECT_EQ(slot(loaded, 3), slot(before, 3)) << "nothing stored yet";
    effect->dispatch(effEditIdle);
    EXPECT_FLOAT_EQ(effect->getParameter(kMix), 0.75f);
    EXPECT_EQ(effect->getParameter(kSave), 1.f) << "armed";

    // The next preset click stores.
    effect->setParameter(kMix, 0.3f);
    effect->setParameter(kPreset, presetValue(2));
    blockIfResumed(*effect);
    const std::vector<char> stored = effect->chunk();
    EXPECT_FLOAT_EQ(slot(stored, 2)[0], 0.3f);
    EXPECT_FLOAT_EQ(floatAt(stored, kMix), 0.3f);
}

INSTANTIATE_TEST_SUITE_P(ResumedAndSuspended, Vst2SaveOrderTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& param) { return param.param ? "Resumed" : "Suspended"; });

// Far more changes than the queue holds before one block: every parameter
// still ends at the last value the host set, and a change made after the
// flood is applied after it.
TEST_F(Vst2OrderTest, AFloodOfChangesKeepsEveryLatestValue)
{
    std::unique_ptr<host::Vst2Effect> effect = makeEffect();
    ASSERT_NE(effect, nullptr);
    effect->resume(44100.f, 128);
    std::vector<float> last(kTrumblexParams, -1.f);
    for (int round = 0; round < 5000; ++round) {
        for (int id : kSlotParams) {
            const float value = static_cast<float>((round * 7 + id * 13) % 97) / 96.f;
            effect->setParameter(id, value);
            last[static_cast<size_t>(id)] = value;
        }
    }
    effect->setParameter(kMix, 0.125f);
    last[kMix] = 0.125f;
    runBlock(*effect);
    const std::vector<char> chunk = effect->chunk();
    for (int id : kSlotParams) {
        SCOPED_TRACE(id);
        EXPECT_FLOAT_EQ(floatAt(chunk, static_cast<size_t>(id)), last[static_cast<size_t>(id)]);
        EXPECT_FLOAT_EQ(effect->getParameter(id), last[static_cast<size_t>(id)]);
    }
}

} // namespace
} // namespace vst2test
