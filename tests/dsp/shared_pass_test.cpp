#include "dsp/shared_pass.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "dsp/fader.h"
#include "dsp/high_pass.h"
#include "dsp/modulator.h"
#include "dsp/plain_module_host.h"
#include "dsp/saturator.h"
#include "dsp/sig_gen.h"
#include "dsp/simd_kernels.h"
#include "engine/engine.h"
#include "params/param_spec.h"
#include "shell/registry.h"
#include "simd_levels.h"

using plain_test::Channels;
using plain_test::ModuleHost;

namespace {

constexpr uint32_t kN = 128;

// A case's words as a test name.
std::string testName(const char* words)
{
    std::string name;
    for (const char* p = words; *p; ++p)
        if (std::isalnum(static_cast<unsigned char>(*p)))
            name += *p;
    return name;
}

bool sameBits(float a, float b)
{
    uint32_t x = 0;
    uint32_t y = 0;
    std::memcpy(&x, &a, 4);
    std::memcpy(&y, &b, 4);
    return x == y;
}

// A saturator and a high-pass on engine channels 2 and 3, configured as the
// chain configures them.
struct Pair {
    saturator_config_t satCfg{24, 2, 1, kN, 0.0f, 36.0f};
    highPass_config_t hpCfg{16, 2, 1, kN};
    ModuleHost sat{saturator_fxns, &satCfg, {{2, 2}}};
    ModuleHost hp{highPass_fxns, &hpCfg, {{2, 2}}};
    Channels ch{6, kN};

    Pair()
    {
        saturator_setDrive(sat.handle(), 300);
        saturator_setShape(sat.handle(), static_cast<int32_t>(SatShape::HardClip));
        highPass_setCutoff(hp.handle(), 20.0f);
    }
    saturator_t* s() { return static_cast<saturator_t*>(sat.handle()); }
    highPass_t* h() { return static_cast<highPass_t*>(hp.handle()); }
};

using Step = std::function<void(Pair&, uint32_t block)>;

struct Case {
    const char* name;
    Step step;  // before each block, on both pairs alike
};

// Noise with a slow swell, so that some samples clip and some do not.
float input(uint32_t c, uint32_t b, uint32_t k)
{
    uint32_t seed = (b * kN + k) * 2654435761u + c * 40503u;
    seed ^= seed >> 13;
    seed *= 1274126177u;
    const float u = static_cast<float>(seed >> 8) * (1.0f / 16777216.0f) - 0.5f;
    return u * 0.3f * (1.0f + std::sin(0.05f * static_cast<float>(b)));
}

const Case kCases[] = {
    {"as the chain runs it", [](Pair&, uint32_t) {}},
    {"shape changes, crossfaded and settled",
     [](Pair& p, uint32_t b) {
         if (b == 12)
             saturator_setShape(p.sat.handle(), static_cast<int32_t>(SatShape::ArcTan));
         if (b == 25)
             saturator_setShape(p.sat.handle(), static_cast<int32_t>(SatShape::HardClip));
     }},
    {"a shape that reads the oscillator",
     [](Pair& p, uint32_t b) {
         if (b == 3)
             saturator_setShape(p.sat.handle(), static_cast<int32_t>(SatShape::AmSine));
     }},
    {"drive steps and a drive per channel",
     [](Pair& p, uint32_t b) {
         if (b == 5)
             saturator_setDrive(p.sat.handle(), 60);
         if (b == 17)
             saturator_setChannelDrive(p.sat.handle(), 3, 450);
     }},
    {"a new cut-off", [](Pair& p, uint32_t b) {
         if (b == 9)
             highPass_setCutoff(p.hp.handle(), 300.0f);
     }},
    {"an oscillator that is not a sine",
     [](Pair& p, uint32_t b) {
         if (b == 4)
             p.s()->gen->setWaveform(Square);
     }},
    {"NaN, infinities, signed zeros and subnormals in the input",
     [](Pair& p, uint32_t b) {
         if (b % 7 != 6)
             return;
         const float odd[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity(), -0.0f, 1e-40f, -1e-41f};
         for (uint32_t k = 0; k < 6; ++k)
             p.ch[2 + k % 2][k * 19] = odd[k];
     }},
    {"the high-pass reset between blocks", [](Pair& p, uint32_t b) {
         if (b == 14)
             highPass_reset(p.hp.handle());
     }},
};

void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.name;
}

// The level the shared pass runs on and the case; the two processes one
// after the other run on the scalar level, the reference.
using SharedPass = OnLevel<std::tuple<SimdLevel, Case>>;

// The name of a level and a case.
template <typename Param>
std::string levelAndCase(const ::testing::TestParamInfo<Param>& param, const std::string& words)
{
    return std::string(levelName(std::get<0>(param.param))) + "_" + testName(words.c_str());
}

// Against the two processes one after the other: output, history, levels,
// filter and oscillator state keep the same bits block after block.
TEST_P(SharedPass, GivesTheBitsOfTheTwoProcessesOneAfterTheOther)
{
    Pair shared;
    Pair apart;
    ASSERT_TRUE(shared.sat.ok() && shared.hp.ok() && apart.sat.ok() && apart.hp.ok());
    const Case& c = std::get<1>(GetParam());
    for (uint32_t b = 0; b < 40; ++b) {
        for (Pair* p : {&shared, &apart}) {
            for (uint32_t ch = 0; ch < 6; ++ch)
                for (uint32_t k = 0; k < kN; ++k)
                    p->ch[ch][k] = input(ch, b, k);
            c.step(*p, b);
        }
        AudioFrame frame{kN, 0, 6, shared.ch.ptrs()};
        const int32_t together = satHighPass_process(shared.sat.handle(), shared.hp.handle(), &frame);
        ASSERT_TRUE(forceSimdLevel(SimdLevel::Scalar));
        const int32_t first = apart.sat.process(apart.ch.ptrs(), 6, kN);
        const int32_t second = first != 0 ? first : apart.hp.process(apart.ch.ptrs(), 6, kN);
        ASSERT_TRUE(forceSimdLevel(level()));
        ASSERT_EQ(together, second) << "block " << b;
        for (uint32_t ch = 0; ch < 6; ++ch)
            for (uint32_t k = 0; k < kN; ++k)
                ASSERT_TRUE(sameBits(shared.ch[ch][k], apart.ch[ch][k]))
                    << "block " << b << " channel " << ch << " sample " << k << ": " << shared.ch[ch][k]
                    << " vs " << apart.ch[ch][k];
        for (uint32_t ch = 0; ch < 2; ++ch) {
            const SigGenOscState& so = shared.s()->gen->getOscState(ch);
            const SigGenOscState& ao = apart.s()->gen->getOscState(ch);
            EXPECT_TRUE(sameBits(shared.s()->levels[ch], apart.s()->levels[ch])) << "block " << b;
            EXPECT_TRUE(sameBits(so.sineNewer, ao.sineNewer) && sameBits(so.sineOlder, ao.sineOlder)) << "block " << b;
            EXPECT_EQ(std::memcmp(shared.s()->history[ch], apart.s()->history[ch], sizeof(float) * kN), 0);
            EXPECT_EQ(std::memcmp(shared.s()->oscFrame.channels[ch], apart.s()->oscFrame.channels[ch],
                                  sizeof(float) * kN),
                      0);
            EXPECT_EQ(std::memcmp(&shared.s()->channels[ch], &apart.s()->channels[ch], sizeof(SatChannel)), 0);
            EXPECT_EQ(std::memcmp(&shared.h()->bank->sections[ch], &apart.h()->bank->sections[ch],
                                  sizeof(HpSection)),
                      0);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, SharedPass, ::testing::Combine(everyLevel(), ::testing::ValuesIn(kCases)),
                         [](const ::testing::TestParamInfo<std::tuple<SimdLevel, Case>>& param) {
                             return levelAndCase(param, std::get<1>(param.param).name);
                         });

// Where the shared pass does not apply it must still do what the two
// modules do: frames they refuse, a saturator that is not ready, channels
// that differ between the modules.
TEST(SharedPassFallback, RefusalsAndMismatchesBehaveAsTheTwoProcesses)
{
    {
        Pair p;
        AudioFrame shortFrame{kN - 1, 0, 6, p.ch.ptrs()};
        EXPECT_EQ(satHighPass_process(p.sat.handle(), p.hp.handle(), &shortFrame), -1);
        AudioFrame fewChannels{kN, 0, 3, p.ch.ptrs()};
        EXPECT_EQ(satHighPass_process(p.sat.handle(), p.hp.handle(), &fewChannels), -1);
        EXPECT_EQ(satHighPass_process(nullptr, p.hp.handle(), &fewChannels), -1);
    }
    {
        // Not ready: the saturator passes, the high-pass still filters.
        Pair p;
        saturator_setEnabled(p.sat.handle(), 0);
        p.ch.fill(2, 1.0f);
        AudioFrame frame{kN, 0, 6, p.ch.ptrs()};
        EXPECT_EQ(satHighPass_process(p.sat.handle(), p.hp.handle(), &frame), 0);
        EXPECT_NE(p.ch[2][5], 1.0f);
        EXPECT_EQ(p.s()->levels[0], 0.0f);
    }
    {
        // The high-pass on other channels than the saturator.
        Pair p;
        const buffer_range_t other{0, 2};
        ASSERT_EQ(highPass_setChannelRanges(p.hp.handle(), &other, 1), 0);
        Pair q;
        ASSERT_EQ(highPass_setChannelRanges(q.hp.handle(), &other, 1), 0);
        for (uint32_t b = 0; b < 12; ++b) {
            for (Pair* x : {&p, &q})
                for (uint32_t ch = 0; ch < 6; ++ch)
                    for (uint32_t k = 0; k < kN; ++k)
                        x->ch[ch][k] = input(ch, b, k);
            AudioFrame frame{kN, 0, 6, p.ch.ptrs()};
            ASSERT_EQ(satHighPass_process(p.sat.handle(), p.hp.handle(), &frame), 0);
            ASSERT_EQ(q.sat.process(q.ch.ptrs(), 6, kN), 0);
            ASSERT_EQ(q.hp.process(q.ch.ptrs(), 6, kN), 0);
            for (uint32_t ch = 0; ch < 6; ++ch)
                ASSERT_EQ(std::memcmp(p.ch[ch].data(), q.ch[ch].data(), sizeof(float) * kN), 0);
        }
    }
}

TEST(SharedPassFallback, OnlyTheSaturatorFollowedByTheHighPassShares)
{
    EXPECT_EQ(sharedPassFor(&saturator_fxns, &highPass_fxns), &satHighPass_process);
    EXPECT_EQ(sharedPassFor(&highPass_fxns, &saturator_fxns), nullptr);
    EXPECT_EQ(sharedPassFor(&saturator_fxns, &saturator_fxns), nullptr);
    const module_fxns_t* modFxns = &CFader<CModulator, modulator_params_t>::moduleFxns;
    EXPECT_EQ(sharedTripleFor(modFxns, &saturator_fxns, &highPass_fxns), &modSatHighPass_process);
    EXPECT_EQ(sharedTripleFor(modFxns, &highPass_fxns, &saturator_fxns), nullptr);
    EXPECT_EQ(sharedTripleFor(&saturator_fxns, &saturator_fxns, &highPass_fxns), nullptr);
}

} // namespace

// Neighbours of two engines built alike, one stepped through their shared
// pass and one through their processes one after the other, under the same
// parameter changes: model changes (every fader fades, the envelope's
// instances beside each other, the generator's four sines at once), changes
// that arrive while a fade runs, and changes that fade only some of them.
namespace {

struct ParamStep {
    int32_t block;
    int32_t id;     // host id
    float value;    // normalised, or plain where plain is set
    bool plain;
};

// The cases are built before the parameters' ranges are: a plain value is
// normalised only when the step is taken.
ParamStep modelAt(int32_t block, int model)
{
    return {block, 8, static_cast<float>(model), true};
}

struct ChangesCase {
    const char* name;
    std::vector<ParamStep> steps;
};

const ChangesCase kChangesCases[] = {
    {"every model in turn",
     {modelAt(4, 1), modelAt(14, 2), modelAt(24, 3), modelAt(34, 4), modelAt(44, 0), modelAt(54, 2)}},
    {"models changed while fading", {modelAt(3, 2), modelAt(5, 0), modelAt(6, 4), modelAt(9, 3), modelAt(10, 1)}},
    {"frequency and the envelope's times",
     {{2, 5, 0.1f, false}, {3, 5, 0.9f, false}, {8, 3, 0.2f, false}, {9, 4, 0.8f, false}, {20, 5, 0.5f, false},
      {21, 3, 0.9f, false}}},
    {"intensity, volume and mix",
     {{2, 1, 0.9f, false}, {6, 1, 0.1f, false}, {7, 2, 0.8f, false}, {12, 0, 0.3f, false}, {30, 1, 0.6f, false}}},
};

void PrintTo(const ChangesCase& c, std::ostream* os)
{
    *os << c.name;
}

// Which neighbours: the engine position of the first and how many share.
struct Neighbours {
    const char* name;
    int32_t first;
    int32_t count;
};

const Neighbours kNeighbours[] = {
    {"envelope and generator", 1, 2},
    {"modulator, saturator and high-pass", 3, 3},
};

void PrintTo(const Neighbours& n, std::ostream* os)
{
    *os << n.name;
}

// The processes one after the other run on the scalar level, the reference.
using EngineSharedPass = OnLevel<std::tuple<SimdLevel, Neighbours, ChangesCase>>;

TEST_P(EngineSharedPass, GivesTheBitsOfTheProcessesOneAfterTheOther)
{
    if (!is_registered()) {
        register_all();
        mark_registered();
    }
    const Neighbours& n = std::get<1>(GetParam());
    const ChangesCase& c = std::get<2>(GetParam());
    audio_engine_t* shared = engine_create();
    audio_engine_t* apart = engine_create();
    ASSERT_TRUE(shared && apart);
    engine_apply_defaults(shared);
    engine_apply_defaults(apart);
    const module_fxns_t* fxns[3] = {};
    for (int32_t i = 0; i < n.count; ++i)
        fxns[i] = get_module_entry(n.first + i)->fxns;
    const shared_pass_fxn pair = n.count == 2 ? sharedPassFor(fxns[0], fxns[1]) : nullptr;
    const shared_triple_fxn triple = n.count == 3 ? sharedTripleFor(fxns[0], fxns[1], fxns[2]) : nullptr;
    ASSERT_TRUE(pair || triple);
    void* const* h = shared->handles + n.first;

    Channels a{6, kN};
    Channels b{6, kN};
    for (uint32_t block = 0; block < 70; ++block) {
        for (const ParamStep& s : c.steps) {
            if (s.block == static_cast<int32_t>(block)) {
                const float value = s.plain ? get_param_spec(s.id)->toNormalized(s.value) : s.value;
                ASSERT_NE(value, engine_get_param(shared, s.id)) << "block " << block << ": not a change";
                engine_set_param(shared, s.id, value, false);
                engine_set_param(apart, s.id, value, false);
            }
        }
        for (Channels* ch : {&a, &b})
            for (uint32_t i = 0; i < 6; ++i)
                for (uint32_t k = 0; k < kN; ++k)
                    (*ch)[i][k] = input(i, block, k);
        AudioFrame fa{kN, 0, 6, a.ptrs()};
        AudioFrame fb{kN, 0, 6, b.ptrs()};
        ASSERT_EQ(pair ? pair(h[0], h[1], &fa) : triple(h[0], h[1], h[2], &fa), 0);
        ASSERT_TRUE(forceSimdLevel(SimdLevel::Scalar));
        for (int32_t i = 0; i < n.count; ++i)
            ASSERT_EQ(fxns[i]->run->process(apart->handles[n.first + i], &fb), 0);
        ASSERT_TRUE(forceSimdLevel(level()));
        for (uint32_t i = 0; i < 6; ++i)
            for (uint32_t k = 0; k < kN; ++k)
                ASSERT_TRUE(sameBits(a[i][k], b[i][k]))
                    << "block " << block << " channel " << i << " sample " << k << ": " << a[i][k] << " vs "
                    << b[i][k];
    }
    engine_destroy(shared);
    engine_destroy(apart);
}

INSTANTIATE_TEST_SUITE_P(Cases, EngineSharedPass,
                         ::testing::Combine(everyLevel(), ::testing::ValuesIn(kNeighbours),
                                            ::testing::ValuesIn(kChangesCases)),
                         [](const ::testing::TestParamInfo<std::tuple<SimdLevel, Neighbours, ChangesCase>>& param) {
                             return levelAndCase(param, std::string(std::get<1>(param.param).name) + " "
                                                            + std::get<2>(param.param).name);
                         });

} // namespace
