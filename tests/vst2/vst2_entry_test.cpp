// The entry points and the effect record a VST 2 host sees first.
#include "vst2_fixture.h"

namespace vst2test {
namespace {

using Vst2EntryTest = Vst2Test;

TEST_F(Vst2EntryTest, HostThatAnswersZeroToTheVersionQueryGetsNoEffect)
{
    for (const char* name : {"VSTPluginMain", "MAIN"}) {
        SCOPED_TRACE(name);
        host::Vst2EntryProc proc = entry(name);
        ASSERT_NE(proc, nullptr);
        const int before = host::vst2_version_queries();
        EXPECT_EQ(host::vst2_call_entry(proc, 0), nullptr);
        EXPECT_EQ(host::vst2_version_queries(), before + 1);
    }
}

TEST_F(Vst2EntryTest, NullCallbackGetsNoEffect)
{
    EXPECT_EQ(entry("VSTPluginMain")(nullptr), nullptr);
    EXPECT_EQ(entry("MAIN")(nullptr), nullptr);
}

TEST_F(Vst2EntryTest, BothEntriesGiveTheSameEffectRecord)
{
    for (const char* name : {"VSTPluginMain", "MAIN"}) {
        SCOPED_TRACE(name);
        std::string error;
        std::unique_ptr<host::Vst2Effect> effect = host::Vst2Effect::create(entry(name), error, 2400);
        ASSERT_NE(effect, nullptr) << error;
        const AEffect* e = effect->effect();
        EXPECT_EQ(e->magic, kEffectMagic);
        EXPECT_EQ(e->uniqueID, ('T' << 24 | 'R' << 16 | '4' << 8 | '4'));
        EXPECT_EQ(e->version, 1000);
        EXPECT_EQ(e->numPrograms, 4) << "the preset slots";
        EXPECT_EQ(e->numParams, kTrumblexParams);
        EXPECT_EQ(e->numInputs, 2);
        EXPECT_EQ(e->numOutputs, 2);
        EXPECT_EQ(e->initialDelay, 128);
        EXPECT_TRUE(e->flags & effFlagsCanReplacing);
        EXPECT_TRUE(e->flags & effFlagsProgramChunks);
        EXPECT_FALSE(e->flags & effFlagsCanDoubleReplacing);
        EXPECT_FALSE(e->flags & effFlagsIsSynth);
        EXPECT_NE(e->processReplacing, nullptr);
        EXPECT_NE(e->setParameter, nullptr);
        EXPECT_NE(e->getParameter, nullptr);
        EXPECT_EQ(e->processDoubleReplacing, nullptr);
    }
}

TEST_F(Vst2EntryTest, EditorFlagMatchesTheEditorRectangle)
{
    std::unique_ptr<host::Vst2Effect> effect = makeEffect();
    ASSERT_NE(effect, nullptr);
    ERect* rect = nullptr;
    const VstIntPtr answer = effect->dispatch(effEditGetRect, 0, 0, &rect);
    if (!(effect->effect()->flags & effFlagsHasEditor)) {
        EXPECT_EQ(answer, 0);
        EXPECT_EQ(rect, nullptr);
        GTEST_SKIP() << "the plug-in has no editor yet";
    }
    ASSERT_EQ(answer, 1);
    ASSERT_NE(rect, nullptr);
    EXPECT_EQ(rect->right - rect->left, 710);
    EXPECT_EQ(rect->bottom - rect->top, 256);
}

} // namespace
} // namespace vst2test
