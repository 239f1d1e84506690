// The complete chain behind its control units: what a user hears when a
// parameter or a model changes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "dsp/gain_matrix.h"
#include "engine/acu_gain.h"
#include "engine/acu_model.h"
#include "engine/acu_presets.h"
#include "engine/acu_spec_params.h"
#include "engine/engine.h"
#include "engine/ms_env_est.h"
#include "engine/ms_in_splitter.h"
#include "engine/ms_modulator.h"
#include "engine/ms_out_mixer.h"
#include "engine/ms_sig_gen.h"
#include "params/params.h"
#include "shell/registry.h"

namespace {

class ChainTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        registry_clear_for_tests();
        ASSERT_EQ(register_all(), 0);
        mark_registered();
        engine = engine_create();
        ASSERT_NE(engine, nullptr);
        engine_apply_defaults(engine);
        ASSERT_EQ(engine->status, 0);
    }
    void TearDown() override { engine_destroy(engine); }

    CEnvEst& env() { return *CMsEnvEst::fader(engine->handles)->getModule(); }
    CSigGen& gen() { return *CMsSigGen::fader(engine->handles)->getModule(); }
    EnvEstFader& envFader() { return *CMsEnvEst::fader(engine->handles); }
    SigGenFader& genFader() { return *CMsSigGen::fader(engine->handles); }
    void* mixer() { return engine->handles[CMsOutMixer().getIndex()]; }
    void* splitter() { return engine->handles[CMsInSplitter().getIndex()]; }

    float attack()
    {
        float ms = 0.0f;
        EXPECT_EQ(env().getAttack(&ms), 0);
        return ms;
    }
    float release()
    {
        float ms = 0.0f;
        EXPECT_EQ(env().getRelease(&ms), 0);
        return ms;
    }
    float frequency()
    {
        float hz = 0.0f;
        EXPECT_EQ(gen().getFrequency(&hz), 0);
        return hz;
    }

    // Runs silence until every start-up fade and ramp has ended.
    void settle(int blocks = 40)
    {
        std::vector<float> zero(128, 0.0f), out(128);
        const float* in[2] = {zero.data(), zero.data()};
        float* o[2] = {out.data(), out.data()};
        for (int b = 0; b < blocks; ++b)
            engine_process(engine, in, o, 128);
    }

    void setPlain(const CParamSpec& spec, float plain)
    {
        engine_set_param(engine, spec.paramId, spec.toNormalized(plain), false);
    }

    audio_engine_t* engine = nullptr;
};

bool fading(const FadeState& s) { return s.fading != 0; }

} // namespace

TEST_F(ChainTest, RegistryTablesOfTheRealChain)
{
    EXPECT_EQ(get_module_count(), 7);
    EXPECT_EQ(get_unit_count(), 4);
    EXPECT_EQ(get_param_count(), 9);
    EXPECT_EQ(get_range_count(), 6);
    EXPECT_EQ(CMsInSplitter().getIndex(), 0);
    EXPECT_EQ(CMsEnvEst().getIndex(), 1);
    EXPECT_EQ(CMsSigGen().getIndex(), 2);
    EXPECT_EQ(CMsModulator().getIndex(), 3);
    EXPECT_EQ(CMsOutMixer().getIndex(), 6);
    EXPECT_EQ(CAcuGain().getIndex(), 0);
    EXPECT_EQ(CAcuSpecParams().getIndex(), 1);
    EXPECT_EQ(CAcuPresets().getIndex(), 2);
    EXPECT_EQ(CAcuModel().getIndex(), 3);
    const char* titles[] = {"Mix", "Intensity", "Volume", "Res N", "Res W", "Frequency", "Preset", "Save", "Model"};
    for (int32_t id = 0; id < 9; ++id) {
        EXPECT_STREQ(get_param_spec(id)->title, titles[id]);
        EXPECT_EQ(get_param_spec(id)->paramId, id);
    }
    const int32_t presetable[] = {0, 1, 2, 3, 4, 5, 8};
    ASSERT_EQ(get_presetable_count(), 7);
    for (int32_t i = 0; i < 7; ++i)
        EXPECT_EQ(get_presetable_id(i), presetable[i]);
    EXPECT_EQ(get_preset_slot_count(), 4);
    EXPECT_EQ(get_preset_value_total(), 28);
    EXPECT_EQ(get_preset_param_id(), 6);
    EXPECT_EQ(get_save_param_id(), 7);
    EXPECT_EQ(find_param_spec("Freq1"), &paramFrequency());
    EXPECT_EQ(get_plugin_code(), 0x54523434);
    EXPECT_STREQ(get_product_name(), "TRUMBLEX44");
    // The preset store after the defaults: slot 2's "Mix" and slot 4's "Model".
    EXPECT_FLOAT_EQ(engine_get_preset_value(engine, 7), 0.7f);
    EXPECT_FLOAT_EQ(engine_get_preset_value(engine, 27), 1.0f);
}

TEST_F(ChainTest, StartUpDefaultsGoThroughTheFirstModel)
{
    // "Res N", "Res W" and "Frequency" arrive through identity maps (1000, 60,
    // 150) and "Model" 0 then re-maps them as knob positions.
    EXPECT_FLOAT_EQ(attack(), 1.0f);
    EXPECT_NEAR(release(), 1.0f + 59.0f * 99.0f / 999.0f, 1e-3);       // 6.847
    EXPECT_NEAR(frequency(), 100.0f + 149.0f * 2900.0f / 999.0f, 1e-2); // 532.53
    EXPECT_NEAR(gen().getSettings(0).gain, 1.9953f, 1e-4);
    EXPECT_EQ(gen().getSettings(0).waveform, Sine);
    EXPECT_EQ(env().getRequested(0).smoothMs, 1.0f);
    EXPECT_EQ(env().getRequested(0).decimation, 0);
    EXPECT_EQ(env().getRequested(0).detector, 0);

    float dry = 0, wet = 0, level = 0;
    gainMatrix_getPairGains(mixer(), 0, &dry, &wet);
    EXPECT_FLOAT_EQ(dry, 0.2f);
    EXPECT_FLOAT_EQ(wet, 0.8f);
    gainMatrix_getLevel(mixer(), 0, &level);
    EXPECT_NEAR(level, 0.631f, 1e-3); // -4 dB
    gainMatrix_getLevel(splitter(), 0, &level);
    EXPECT_NEAR(level, 1.4125f, 1e-4); // +3 dB
}

TEST_F(ChainTest, GainParametersSetRampTargets)
{
    const struct {
        CParamSpec& (*param)();
        float plain;
        bool onMixer;
        float level;
    } cases[] = {
        {paramIntensity, 0.0f, false, 1.0f},
        {paramIntensity, 20.0f, false, 10.0f},
        {paramIntensity, -20.0f, false, 0.1f},
        {paramVolume, -4.0f, true, 0.63095737f},
        {paramVolume, 0.0f, true, 1.0f},
    };
    for (const auto& c : cases) {
        setPlain(c.param(), c.plain);
        ASSERT_EQ(engine->status, 0);
        float level = 0.0f;
        gainMatrix_getLevel(c.onMixer ? mixer() : splitter(), 0, &level);
        EXPECT_NEAR(level, c.level, c.level * 1e-6f) << c.param().title << " " << c.plain;
    }
    setPlain(paramMix(), 0.0f);
    float dry = 0, wet = 0;
    gainMatrix_getPairGains(mixer(), 0, &dry, &wet);
    EXPECT_EQ(dry, 1.0f);
    EXPECT_EQ(wet, 0.0f);
}

TEST_F(ChainTest, SpecialParametersFollowTheModelsMaps)
{
    settle();
    setPlain(paramResN(), 1.0f);
    EXPECT_NEAR(attack(), 100.0f, 1e-3);
    setPlain(paramResN(), 1000.0f);
    EXPECT_NEAR(attack(), 1.0f, 1e-3);

    setPlain(paramFrequency(), 1000.0f);
    EXPECT_NEAR(frequency(), 3000.0f, 1e-2);
    settle(1);
    EXPECT_TRUE(fading(genFader().getFadeState(0)));
    EXPECT_TRUE(fading(genFader().getFadeState(1)));
    EXPECT_FALSE(fading(envFader().getFadeState(0))) << "attack changes do not crossfade";
    settle(1);
    EXPECT_TRUE(fading(genFader().getFadeState(0)));
    settle(1);
    EXPECT_FALSE(fading(genFader().getFadeState(0))) << "384 samples are three blocks";
}

TEST_F(ChainTest, SwitchingModelsKeepsTheKnobPositions)
{
    settle();
    const float model2 = paramModel().toNormalized(2.0f);
    engine_set_param(engine, 8, model2, false);
    ASSERT_EQ(engine->status, 0);
    EXPECT_NEAR(attack(), 1.0f, 1e-4);
    EXPECT_NEAR(release(), 60.0f, 1e-3);
    EXPECT_NEAR(frequency(), 1000.0f + 149.0f * 7000.0f / 999.0f, 0.02); // 2044.04
    EXPECT_EQ(gen().getSettings(0).gain, 1.0f);
    EXPECT_EQ(env().getRequested(1).smoothMs, 9.0f);
    EXPECT_EQ(env().getRequested(1).decimation, 1);
    EXPECT_EQ(env().getRequested(1).detector, 1);

    // One crossfade in each of the two modules, none retriggered.
    settle(1);
    for (uint32_t c = 0; c < 2; ++c) {
        EXPECT_TRUE(fading(envFader().getFadeState(c)));
        EXPECT_TRUE(fading(genFader().getFadeState(c)));
        EXPECT_EQ(envFader().getFadeState(c).retrigger, 0);
        EXPECT_EQ(genFader().getFadeState(c).retrigger, 0);
    }
    settle(8);
    EXPECT_FALSE(fading(envFader().getFadeState(0)));
    EXPECT_FALSE(fading(genFader().getFadeState(0)));

    engine_set_param(engine, 8, paramModel().toNormalized(4.0f), false);
    EXPECT_NEAR(release(), 30.0f + 59.0f * 370.0f / 999.0f, 1e-3);      // 51.85
    EXPECT_NEAR(frequency(), 100.0f + 149.0f * 1400.0f / 999.0f, 0.01); // 308.81
    EXPECT_EQ(env().getRequested(0).decimation, 6);
    EXPECT_EQ(env().getRequested(0).detector, 2);
}

TEST_F(ChainTest, ModelOneSelectsTheTriangleAndBackRestoresTheSine)
{
    engine_set_param(engine, 8, paramModel().toNormalized(1.0f), false);
    EXPECT_EQ(gen().getSettings(0).waveform, Triangle);
    EXPECT_NEAR(gen().getSettings(0).gain, 3.981f, 1e-3);
    engine_set_param(engine, 8, 0.0f, false);
    EXPECT_EQ(gen().getSettings(1).waveform, Sine);
    EXPECT_NEAR(gen().getSettings(1).gain, 1.9953f, 1e-4);
    EXPECT_NEAR(frequency(), 532.53f, 0.01);
}

TEST_F(ChainTest, ApplyingTheSameModelTwiceChangesNoValueButFades)
{
    settle();
    const float a = attack(), r = release(), f = frequency();
    auto* unit = static_cast<CAcuModel*>(engine->units[CAcuModel().getIndex()]);
    ASSERT_EQ(unit->applyModel(engine->handles, engine->units, 0), 0);
    EXPECT_NEAR(attack(), a, 1e-4);
    EXPECT_NEAR(release(), r, 1e-4);
    EXPECT_NEAR(frequency(), f, 1e-2);
    settle(1);
    EXPECT_TRUE(fading(envFader().getFadeState(0)));
    EXPECT_TRUE(fading(genFader().getFadeState(0)));
    EXPECT_EQ(unit->applyModel(engine->handles, engine->units, 5), -1);
    EXPECT_EQ(unit->apply(engine->handles, engine->units, 0, 5.0f), 1);
    EXPECT_EQ(unit->apply(engine->handles, engine->units, 1, 0.0f), 1);
    EXPECT_EQ(unit->apply(nullptr, engine->units, 0, 0.0f), 1);
}

TEST_F(ChainTest, PresetAndSaveValuesMustLieOnTheGrid)
{
    CAcuPresets unit;
    EXPECT_EQ(unit.apply(engine->handles, engine->units, 0, 2.5f), 1);
    EXPECT_EQ(unit.apply(engine->handles, engine->units, 0, 3.0f), 0);
    EXPECT_EQ(unit.apply(engine->handles, engine->units, 1, 1.0f), 0);
    EXPECT_EQ(unit.apply(engine->handles, engine->units, 1, 0.5f), 1);
    EXPECT_EQ(unit.apply(engine->handles, engine->units, 2, 1.0f), 1);
}

TEST_F(ChainTest, UnitsFailWithoutTheirModules)
{
    void* none[7] = {};
    EXPECT_EQ(CAcuGain().apply(none, engine->units, 0, 0.5f), 1);
    EXPECT_EQ(CAcuGain().apply(nullptr, engine->units, 0, 0.5f), 1);
    EXPECT_EQ(CAcuGain().apply(engine->handles, engine->units, 3, 0.5f), 1);
    EXPECT_EQ(CAcuSpecParams().apply(none, engine->units, 2, 100.0f), 1);
    EXPECT_EQ(CAcuSpecParams().apply(engine->handles, engine->units, 3, 1.0f), 1);
    // A negative time is refused by the estimator.
    CAcuSpecParams unit;
    unit.setAttackMap({1.0f, -10.0f});
    EXPECT_EQ(unit.apply(engine->handles, engine->units, 0, 1.0f), 1);
}

TEST_F(ChainTest, DryMixPassesTheInputThroughBitExactly)
{
    setPlain(paramMix(), 0.0f);
    setPlain(paramVolume(), 0.0f);
    settle(40); // ramps of at most 4400 samples
    std::vector<float> inL(4096), inR(4096), outL(4096), outR(4096);
    for (size_t i = 0; i < inL.size(); ++i) {
        inL[i] = std::sin(0.01f * static_cast<float>(i)) * 0.9f;
        inR[i] = static_cast<float>((i * 7919) % 1000) / 1000.0f - 0.5f;
    }
    for (size_t pos = 0; pos < inL.size(); pos += 256) {
        const float* in[2] = {inL.data() + pos, inR.data() + pos};
        float* out[2] = {outL.data() + pos, outR.data() + pos};
        engine_process(engine, in, out, 256);
    }
    for (size_t i = 128; i < inL.size(); ++i) {
        ASSERT_EQ(outL[i], inL[i - 128]) << i;
        ASSERT_EQ(outR[i], inR[i - 128]) << i;
    }
}

TEST_F(ChainTest, ConstantInputGivesASineOfDerivedAmplitude)
{
    // Defaults: Intensity +3 dB, Volume -4 dB, Mix 0.8, "Rirer Odo".
    // For a constant input c = 0.05:
    //   effect path       c * 10^(3/20)                         = 0.0706
    //   power envelope    (c * 10^(3/20))^2 = 10^(3/10) c^2       = 0.0049881
    //   oscillator        sine at 532.53 Hz, gain 10^(6/20)      = 1.99526
    //   product amplitude 0.0049881 * 1.99526                    = 0.0099526
    //   clipper           0.35 * 16.10175 * x (no clipping: |x| < 0.062)
    //                     amplitude 0.35 * 16.10175 * 0.0099526  = 0.056089
    //   high-pass         ~1 at 532 Hz (20 Hz cut-off)
    //   mixer             volume 10^(-4/20) = 0.630957
    //                     DC  = 0.630957 * 0.2 * c               = 0.0063096
    //                     sine amplitude 0.630957 * 0.8 * 0.056089 = 0.028312
    const float c = 0.05f;
    const int total = 44100 * 2;
    std::vector<float> in(total, c), outL(total), outR(total);
    for (int pos = 0; pos < total; pos += 512) {
        const float* ins[2] = {in.data() + pos, in.data() + pos};
        float* outs[2] = {outL.data() + pos, outR.data() + pos};
        engine_process(engine, ins, outs, std::min(512, total - pos));
    }
    // Measure over the second second.
    double sum = 0.0, lo = 1e9, hi = -1e9;
    for (int i = 44100; i < total; ++i) {
        sum += outL[i];
        lo = std::min(lo, static_cast<double>(outL[i]));
        hi = std::max(hi, static_cast<double>(outL[i]));
        ASSERT_EQ(outL[i], outR[i]);
    }
    const double mean = sum / 44100.0;
    EXPECT_NEAR(mean, 0.0063096, 0.0063096 * 0.01);
    EXPECT_NEAR((hi - lo) / 2.0, 0.028312, 0.028312 * 0.01);
    int crossings = 0;
    for (int i = 44101; i < total; ++i)
        if ((outL[i - 1] - mean < 0.0) != (outL[i] - mean < 0.0))
            ++crossings;
    EXPECT_NEAR(crossings / 2.0, 532.53, 1.0);
}
