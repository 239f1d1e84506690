#include <gtest/gtest.h>

#include <cmath>
#include <typeinfo>
#include <vector>

#include "engine/engine.h"
#include "engine/ms_env_est.h"
#include "engine/ms_modulator.h"
#include "engine/ms_sig_gen.h"
#include "korvan_harness.h"
#include "shell/registry.h"

namespace {

template <typename Spec>
void buildFromSpec(BuiltModule& module)
{
    Spec spec;
    ASSERT_TRUE(module.build(spec.getFxns(), spec.getCreateParams(), spec.getRanges(),
                             static_cast<uint32_t>(spec.getRangeCount())));
    ASSERT_EQ(module.rangeStatus, 0);
}

} // namespace

TEST(KorvanSpecs, BeforeRegistrationEveryConfigureFails)
{
    void* handles[4] = {};
    CMsEnvEst env;
    CMsSigGen gen;
    CMsModulator mod;
    for (CModuleSpec* spec : {static_cast<CModuleSpec*>(&env), static_cast<CModuleSpec*>(&gen),
                              static_cast<CModuleSpec*>(&mod)}) {
        EXPECT_EQ(spec->getIndex(), -1);
        EXPECT_EQ(spec->configure(nullptr), 1);
        EXPECT_EQ(spec->configure(handles), 1);
        EXPECT_EQ(spec->getFrameSize(), 128);
        auto* created = spec->getCreateSpec()();
        EXPECT_EQ(typeid(*created), typeid(*spec));
        delete created;
    }
    // A registered position whose handle is missing.
    gen.setIndex(2);
    EXPECT_EQ(gen.configure(handles), 1);
    EXPECT_EQ(CMsSigGen::fader(handles), nullptr);
}

TEST(KorvanSpecs, TablesOfTheThreeModuleSpecs)
{
    struct Case {
        CModuleSpec* spec;
        std::vector<uint32_t> words;
        std::vector<buffer_range_t> ranges;
    };
    CMsEnvEst env;
    CMsSigGen gen;
    CMsModulator mod;
    const Case cases[] = {
        {&env, {16, 2, 1, 128}, {{2, 2}}},
        {&gen, {16, 2, 1, 128}, {{4, 2}}},
        {&mod, {16, 4, 2, 128}, {{2, 2}, {4, 2}}},
    };
    for (const Case& c : cases) {
        const auto* words = static_cast<const uint32_t*>(c.spec->getCreateParams());
        for (size_t w = 0; w < 4; ++w)
            EXPECT_EQ(words[w], c.words[w]);
        ASSERT_EQ(c.spec->getRangeCount(), static_cast<int32_t>(c.ranges.size()));
        for (size_t r = 0; r < c.ranges.size(); ++r) {
            EXPECT_EQ(c.spec->getRanges()[r].first, c.ranges[r].first);
            EXPECT_EQ(c.spec->getRanges()[r].count, c.ranges[r].count);
        }
        EXPECT_EQ(c.spec->getFxns()->run, &korvanRunFxns);
    }
    EXPECT_EQ(env.getFxns(), &EnvEstFader::moduleFxns);
    EXPECT_EQ(gen.getFxns(), &SigGenFader::moduleFxns);
    EXPECT_EQ(mod.getFxns(), &ModulatorFader::moduleFxns);
}

TEST(KorvanSpecs, ConfigureSetsTheFixedValues)
{
    BuiltModule envModule, genModule, modModule;
    buildFromSpec<CMsEnvEst>(envModule);
    buildFromSpec<CMsSigGen>(genModule);
    buildFromSpec<CMsModulator>(modModule);
    void* handles[4] = {nullptr, envModule.handle, genModule.handle, modModule.handle};
    CMsEnvEst env;
    CMsSigGen gen;
    CMsModulator mod;
    env.setIndex(1);
    gen.setIndex(2);
    mod.setIndex(3);

    EnvEstFader* envFader = CMsEnvEst::fader(handles);
    ASSERT_EQ(static_cast<void*>(envFader), envModule.handle);
    envFader->getModule()->setLevelTime(5.0f);
    EXPECT_EQ(env.configure(handles), 0);
    EXPECT_EQ(envFader->getModule()->getRequested(0).levelMs, 0.1f);
    EXPECT_FALSE(envFader->getModule()->isHeld(0)); // no crossfaded change
    EXPECT_EQ(envFader->getFadeState(0).increment, 1.0f / 1024.0f);

    EXPECT_EQ(gen.configure(handles), 0);
    EXPECT_EQ(CMsSigGen::fader(handles)->getFadeState(1).increment, 1.0f / 384.0f);
    EXPECT_EQ(mod.configure(handles), 0);
    for (uint32_t i = 0; i < 4; ++i)
        EXPECT_EQ(CMsModulator::fader(handles)->getFadeState(i).increment, 1.0f / 128.0f);
}

TEST(KorvanSpecs, InTheRegisteredChain)
{
    registry_clear_for_tests();
    ASSERT_EQ(register_all(), 0);
    mark_registered();
    EXPECT_EQ(CMsEnvEst().getIndex(), 1);
    EXPECT_EQ(CMsSigGen().getIndex(), 2);
    EXPECT_EQ(CMsModulator().getIndex(), 3);

    audio_engine_t* engine = engine_create();
    ASSERT_NE(engine, nullptr);
    engine_apply_defaults(engine);
    // What a control unit does to change the generator's frequency.
    auto* fader = static_cast<CFader<CSigGen, sigGen_params_t>*>(engine->handles[CMsSigGen().getIndex()]);
    ASSERT_NE(fader, nullptr);
    EXPECT_EQ(fader->getFadeState(0).increment, 1.0f / 384.0f);
    EXPECT_EQ(fader->getChannelMap()[0], 4u);
    EXPECT_EQ(fader->getChannelMap()[1], 5u);
    EXPECT_EQ(fader->beginChange(), 0);
    EXPECT_EQ(fader->getModule()->setFrequency(250.0f), 0);
    EXPECT_EQ(fader->commitChange(), 0);
    float f = 0.0f;
    EXPECT_EQ(fader->getModule()->getFrequency(&f), 0);
    EXPECT_EQ(f, 250.0f);
    EXPECT_EQ(CMsModulator::fader(engine->handles)->getModule()->getAudioChannels(), 2u);
    EXPECT_TRUE(CMsEnvEst::fader(engine->handles)->getModule()->isReady());

    // The chain runs and stays finite on a loud input.
    std::vector<float> left(512), right(512), outL(512), outR(512);
    for (size_t k = 0; k < left.size(); ++k)
        left[k] = right[k] = std::sin(0.05f * static_cast<float>(k));
    const float* in[2] = {left.data(), right.data()};
    float* out[2] = {outL.data(), outR.data()};
    for (int b = 0; b < 20; ++b) {
        engine_process(engine, in, out, 512);
        ASSERT_EQ(engine->status, 0);
        for (size_t k = 0; k < outL.size(); ++k)
            ASSERT_TRUE(std::isfinite(outL[k]) && std::isfinite(outR[k]));
    }
    engine_destroy(engine);
}
