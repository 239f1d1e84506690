#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "engine/engine.h"
#include "shell/registry.h"
#include "support/stand_in_chain.h"

namespace {

constexpr int32_t kDelay = 128;

class EngineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        standin::behaviour() = standin::Behaviour{};
        standin::log() = standin::Log{};
        standin::registerStandInChain();
    }
};

// Runs a ramp through the engine cut into the given host block sizes.
std::vector<float> runStream(audio_engine_t* engine, const std::vector<int>& cuts, int total,
                             std::vector<float>* right = nullptr)
{
    std::vector<float> inL(total), inR(total), outL(total), outR(total);
    for (int i = 0; i < total; ++i) {
        inL[i] = static_cast<float>(i + 1);
        inR[i] = -static_cast<float>(i + 1);
    }
    int pos = 0;
    size_t c = 0;
    while (pos < total) {
        const int n = std::min(cuts[c++ % cuts.size()], total - pos);
        const float* in[2] = {inL.data() + pos, inR.data() + pos};
        float* out[2] = {outL.data() + pos, outR.data() + pos};
        engine_process(engine, in, out, n);
        pos += n;
    }
    if (right)
        *right = outR;
    return outL;
}

void expectDelayedRamp(const std::vector<float>& left, const std::vector<float>& right)
{
    for (size_t i = 0; i < left.size(); ++i) {
        const float expected = i < kDelay ? 0.0f : static_cast<float>(i + 1 - kDelay);
        ASSERT_EQ(left[i], expected) << "sample " << i;
        ASSERT_EQ(right[i], -expected) << "sample " << i;
    }
}

} // namespace

TEST_F(EngineTest, OutputIsTheInputDelayedByOneBlockHoweverTheStreamIsCut)
{
    const std::vector<std::vector<int>> cutsList = {{1}, {127}, {128}, {129}, {1000}, {3, 250, 1, 128, 77, 513}};
    for (const auto& cuts : cutsList) {
        audio_engine_t* engine = engine_create();
        ASSERT_NE(engine, nullptr);
        std::vector<float> right;
        const std::vector<float> left = runStream(engine, cuts, 3000, &right);
        expectDelayedRamp(left, right);
        engine_destroy(engine);
    }
}

TEST_F(EngineTest, RandomHostBlockSizes)
{
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> size(1, 700);
    std::vector<int> cuts;
    for (int i = 0; i < 200; ++i)
        cuts.push_back(size(rng));
    audio_engine_t* engine = engine_create();
    std::vector<float> right;
    const std::vector<float> left = runStream(engine, cuts, 20000, &right);
    expectDelayedRamp(left, right);
    engine_destroy(engine);
}

TEST_F(EngineTest, InternalChannelsNeverReachTheOutput)
{
    standin::behaviour().addOne = true; // writes channel 2 only
    audio_engine_t* engine = engine_create();
    std::vector<float> right;
    const std::vector<float> left = runStream(engine, {100}, 1000, &right);
    expectDelayedRamp(left, right);
    EXPECT_EQ(standin::log().processCalls, 1000 / 128);
    engine_destroy(engine);
}

TEST_F(EngineTest, CreationFailuresReturnNull)
{
    struct Case {
        const char* what;
        standin::Behaviour behaviour;
    };
    std::vector<Case> cases;
    Case big{"block over 10240 bytes", {}};
    big.behaviour.blockSize = 10241;
    cases.push_back(big);
    Case many{"61 blocks", {}};
    many.behaviour.blockCount = 61;
    cases.push_back(many);
    Case mismatch{"alloc count mismatch", {}};
    mismatch.behaviour.allocResult = 1;
    cases.push_back(mismatch);
    Case allocFails{"alloc reports -1", {}};
    allocFails.behaviour.allocResult = -1;
    cases.push_back(allocFails);
    Case initFails{"init failure", {}};
    initFails.behaviour.initResult = -1;
    cases.push_back(initFails);
    Case empty{"block of 0 bytes", {}};
    empty.behaviour.blockSize = 0;
    cases.push_back(empty);

    for (const Case& c : cases) {
        standin::behaviour() = c.behaviour;
        EXPECT_EQ(engine_create(), nullptr) << c.what;
    }
    // The largest allowed shapes still work.
    standin::behaviour() = standin::Behaviour{};
    standin::behaviour().blockCount = 60;
    standin::behaviour().blockSize = 10240;
    audio_engine_t* engine = engine_create();
    EXPECT_NE(engine, nullptr);
    engine_destroy(engine);
}

TEST_F(EngineTest, NotRegisteredGivesNoEngine)
{
    registry_clear_for_tests();
    EXPECT_EQ(engine_create(), nullptr);
    engine_destroy(nullptr);
}

TEST_F(EngineTest, FirstBlockIsSilentAndModulesAreResetOnce)
{
    audio_engine_t* engine = engine_create();
    EXPECT_EQ(standin::log().resetCalls, 1);
    std::vector<float> in(kDelay, 1.0f), out(kDelay, 5.0f);
    const float* ins[2] = {in.data(), in.data()};
    float* outs[2] = {out.data(), out.data()};
    engine_process(engine, ins, outs, kDelay);
    for (float v : out)
        ASSERT_EQ(v, 0.0f);
    engine_destroy(engine);
}

TEST_F(EngineTest, FailingModuleMutesUntilTheNextGoodParameter)
{
    standin::behaviour().failProcess = true;
    audio_engine_t* engine = engine_create();
    std::vector<float> in(256, 1.0f), out(256, 9.0f);
    const float* ins[2] = {in.data(), in.data()};
    float* outs[2] = {out.data(), out.data()};
    engine_process(engine, ins, outs, 256);
    EXPECT_EQ(engine->status, 1);
    for (float v : out)
        ASSERT_EQ(v, 0.0f);
    const int32_t calls = standin::log().processCalls;
    engine_process(engine, ins, outs, 256);
    EXPECT_EQ(standin::log().processCalls, calls) << "a muted engine does not run the chain";

    engine_set_param(engine, 0, 0.5f, false);
    EXPECT_EQ(engine->status, 0);
    engine_destroy(engine);
}

TEST_F(EngineTest, RejectedParameterMutesAndAGoodOneUnmutes)
{
    audio_engine_t* engine = engine_create();
    engine_set_param(engine, 0, 0.75f, false); // the stand-in unit refuses plain 0.75
    EXPECT_EQ(engine->status, 1);
    std::vector<float> in(300, 1.0f), out(300, 9.0f);
    const float* ins[2] = {in.data(), in.data()};
    float* outs[2] = {out.data(), out.data()};
    engine_process(engine, ins, outs, 300);
    for (float v : out)
        ASSERT_EQ(v, 0.0f);
    engine_set_param(engine, 1, 0.25f, false);
    EXPECT_EQ(engine->status, 0);
    engine_destroy(engine);
}

TEST_F(EngineTest, SetParamCallsTheUnitOnlyOnChangeOrForce)
{
    audio_engine_t* engine = engine_create();
    engine_set_param(engine, 1, 0.6f, false);
    EXPECT_EQ(standin::log().applyCalls, 1);
    EXPECT_EQ(standin::log().lastIndexInUnit, 1);
    EXPECT_EQ(standin::log().lastPlain, 0.5f); // snapped to the 0.25 grid
    EXPECT_FLOAT_EQ(engine_get_param(engine, 1), 0.6f);

    engine_set_param(engine, 1, 0.6f, false);
    EXPECT_EQ(standin::log().applyCalls, 1);
    engine_set_param(engine, 1, 0.6f, true);
    EXPECT_EQ(standin::log().applyCalls, 2);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    engine_set_param(engine, 1, nan, false);
    engine_set_param(engine, 1, nan, false);
    EXPECT_EQ(standin::log().applyCalls, 4) << "NaN always counts as a change";
    engine_destroy(engine);
}

TEST_F(EngineTest, UnregisteredIdsAreIgnored)
{
    audio_engine_t* engine = engine_create();
    for (int32_t id : {-1, 3, 44, 45, 1000, std::numeric_limits<int32_t>::min()}) {
        engine_set_param(engine, id, 0.5f, true);
        EXPECT_EQ(engine_get_param(engine, id), 0.0f) << id;
    }
    EXPECT_EQ(standin::log().applyCalls, 0);
    EXPECT_EQ(engine->status, 0);
    engine_set_preset_value(engine, 99, 1.0f);
    EXPECT_EQ(engine_get_preset_value(engine, 99), 0.0f);
    engine_destroy(engine);
}

TEST_F(EngineTest, DefaultsAndPresetStore)
{
    audio_engine_t* engine = engine_create();
    engine_apply_defaults(engine);
    // Parameter 0 is presetable with slots 0, 0.25, 0.5, 1; parameter 1 with three.
    EXPECT_EQ(get_presetable_count(), 2);
    EXPECT_EQ(get_preset_value_total(), 7);
    EXPECT_EQ(engine_get_param(engine, 0), 0.0f);
    EXPECT_EQ(engine_get_param(engine, 1), 0.25f);
    // Row s holds the presetable values of slot s one after the other.
    EXPECT_EQ(engine_get_preset_value(engine, 0), 0.0f);
    EXPECT_EQ(engine_get_preset_value(engine, 1), 0.25f);
    EXPECT_EQ(engine_get_preset_value(engine, 2), 0.25f);
    EXPECT_EQ(engine_get_preset_value(engine, 3), 0.5f);

    // Store into slot 2 (plain 2 of the 1..4 preset grid) and load it back.
    engine_set_param(engine, 0, 0.5f, false);
    engine_set_param(engine, 1, 1.0f, false);
    engine_store_preset(engine, 1.0f / 3.0f);
    engine_set_param(engine, 0, 0.0f, false);
    engine_set_param(engine, 1, 0.0f, false);
    engine_load_preset(engine, 1.0f / 3.0f);
    EXPECT_EQ(engine_get_param(engine, 0), 0.5f);
    EXPECT_EQ(engine_get_param(engine, 1), 1.0f);
    EXPECT_EQ(engine_get_preset_value(engine, 2), 0.5f);
    EXPECT_EQ(engine_get_preset_value(engine, 3), 1.0f);
    engine_destroy(engine);
}

namespace {

// Registers one more stand-in module, with its own frame length, after the
// fixture's chain.
void addModule(int32_t frameSize)
{
    standin::behaviour().frameSize = frameSize;
    standin::CMsPassThrough spec;
    ASSERT_EQ(register_module_spec(spec), 0);
    standin::behaviour().frameSize = 128;
}

} // namespace

TEST_F(EngineTest, AShorterFrameRunsSeveralTimesPerBlockOverConsecutiveSamples)
{
    addModule(32); // after the fixture's 128-sample module
    audio_engine_t* engine = engine_create();
    ASSERT_NE(engine, nullptr);
    std::vector<float> right;
    const std::vector<float> left = runStream(engine, {100}, 1024, &right);
    expectDelayedRamp(left, right);

    const auto& calls = standin::log().calls;
    ASSERT_EQ(calls.size(), 8u * 5u) << "per block: one call of 128, four of 32";
    for (size_t b = 0; b < 8; ++b) {
        const auto* block = &calls[b * 5];
        EXPECT_EQ(block[0].frames, 128u);
        for (size_t j = 1; j < 5; ++j) {
            EXPECT_EQ(block[j].frames, 32u);
            EXPECT_EQ(block[j].channel0, block[0].channel0 + (j - 1) * 32) << "block " << b << " call " << j;
        }
    }
    engine_destroy(engine);
}

TEST_F(EngineTest, FrameLengthsWithoutACommonBlockGiveSilenceAndStatusOne)
{
    for (int32_t frameSize : {96, 0, -128}) {
        SCOPED_TRACE(frameSize);
        standin::registerStandInChain();
        addModule(frameSize);
        standin::log() = standin::Log{};
        audio_engine_t* engine = engine_create();
        ASSERT_NE(engine, nullptr);
        std::vector<float> in(300, 1.0f), out(300, 9.0f);
        const float* ins[2] = {in.data(), in.data()};
        float* outs[2] = {out.data(), out.data()};
        engine_process(engine, ins, outs, 300);
        EXPECT_EQ(engine->status, 1);
        for (float v : out)
            ASSERT_EQ(v, 0.0f);
        EXPECT_EQ(standin::log().processCalls, 0);
        engine_destroy(engine);
    }
}

TEST_F(EngineTest, AModuleScaleExponentRescalesItsFrame)
{
    for (int16_t exponent : {1, 3, -2}) {
        SCOPED_TRACE(exponent);
        standin::behaviour().scaleExponent = exponent;
        audio_engine_t* engine = engine_create();
        ASSERT_NE(engine, nullptr);
        std::vector<float> right;
        const std::vector<float> left = runStream(engine, {77}, 1000, &right);
        const float scale = std::ldexp(1.0f, -exponent);
        for (size_t i = 0; i < left.size(); ++i) {
            const float expected = i < kDelay ? 0.0f : static_cast<float>(i + 1 - kDelay) * scale;
            ASSERT_EQ(left[i], expected) << "sample " << i;
            ASSERT_EQ(right[i], -expected) << "sample " << i;
        }
        engine_destroy(engine);
    }
}
