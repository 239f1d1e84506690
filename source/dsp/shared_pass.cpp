#include "dsp/shared_pass.h"

#include "dsp/env_est.h"
#include "dsp/fader.h"
#include "dsp/high_pass.h"
#include "dsp/modulator.h"
#include "dsp/saturator.h"
#include "dsp/sig_gen.h"
#include "dsp/simd_kernels.h"

namespace {

using EnvFader = CFader<CEnvEst, envEst_params_t>;
using GenFader = CFader<CSigGen, sigGen_params_t>;
using ModFader = CFader<CModulator, modulator_params_t>;

template <typename Fader>
Fader* faderOf(void* handle)
{
    return handle ? static_cast<Fader*>(static_cast<CKorvanModuleBase*>(handle)) : nullptr;
}

// Whether two faders work on no common engine channel.
template <typename A, typename B>
bool apartChannels(const A& a, const B& b)
{
    const uint32_t* mapA = a.getChannelMap();
    const uint32_t* mapB = b.getChannelMap();
    for (uint32_t i = 0; i < a.getParams().numChannels; ++i)
        for (uint32_t j = 0; j < b.getParams().numChannels; ++j)
            if (mapA[i] == mapB[j])
                return false;
    return true;
}

// One sample of the saturator's clip step and the high-pass's recursion on
// both channels; with Products, the modulator's products that are the
// saturator's input; without Filter, the clip alone.
struct SatHpStep {
    float* x;
    float* y;
    SatClipStep cx;
    SatClipStep cy;
    HpRecursion rx;
    HpRecursion ry;
    const float* byX;
    const float* byY;
    float gainX;
    float gainY;

    template <bool Products, bool Filter = true>
    SAMPLE_INLINE void at(uint32_t k)
    {
        const float a = cx.at(k, Products ? scaledProduct(gainX, x[k], byX[k]) : x[k]);
        const float b = cy.at(k, Products ? scaledProduct(gainY, y[k], byY[k]) : y[k]);
        x[k] = Filter ? rx.step(a) : a;
        y[k] = Filter ? ry.step(b) : b;
    }
};

// The block's loop: the oscillator's sine pair with the step beside it. The
// step is copied in and out, so that its fields stay in registers.
template <bool Products>
SAMPLE_INLINE void satHpLoop(SatHpStep& step, const SigGenSinePair& pair)
{
    SatHpStep s = step;
    sinePair(*pair.first, *pair.second, pair.firstOut, pair.secondOut, pair.frames,
             [&s](uint32_t k) { s.at<Products>(k); });
    step = s;
}

using SatHpLoopFn = void (*)(SatHpStep&, const SigGenSinePair&, bool);

void satHpLoopSse2(SatHpStep& step, const SigGenSinePair& pair, bool products)
{
    products ? satHpLoop<true>(step, pair) : satHpLoop<false>(step, pair);
}

// The three-operand encoding spares the register copies of the two-operand one.
__attribute__((target("avx2"))) void satHpLoopAvx2(SatHpStep& step, const SigGenSinePair& pair, bool products)
{
    products ? satHpLoop<true>(step, pair) : satHpLoop<false>(step, pair);
}

// The scalar level keeps the stages apart, as the reference the shared
// passes are checked against.
constexpr SatHpLoopFn kSatHpLoop[3] = {nullptr, satHpLoopSse2, satHpLoopAvx2};

int32_t oneAfterTheOther(void* sat, void* hp, AudioFrame* frame)
{
    const int32_t first = saturator_process(sat, frame);
    return first != 0 ? first : highPass_process(hp, frame);
}

} // namespace

shared_pass_fxn sharedPassFor(const module_fxns_t* first, const module_fxns_t* second)
{
    if (first == &EnvFader::moduleFxns && second == &GenFader::moduleFxns)
        return envSigGen_process;
    if (first == &saturator_fxns && second == &highPass_fxns)
        return satHighPass_process;
    return nullptr;
}

shared_triple_fxn sharedTripleFor(const module_fxns_t* first, const module_fxns_t* second,
                                  const module_fxns_t* third)
{
    if (first == &ModFader::moduleFxns && sharedPassFor(second, third) == satHighPass_process)
        return modSatHighPass_process;
    return nullptr;
}

namespace {

// satHighPass_process, after the modulator's products when there are any:
// formed in the loop where it runs, otherwise first, over the block.
int32_t satHighPass(saturator_t* sat, highPass_t* hp, AudioFrame* frame, const ModulatorProducts* products)
{
    const SatHpLoopFn loop = forLevel(kSatHpLoop);
    if (!loop || !sat || !hp || saturator_admit(sat, frame) != 1) {
        if (products)
            products->apply(frame->frames);
        return oneAfterTheOther(sat, hp, frame);
    }

    int32_t status = saturator_beginBlock(sat);
    float* io[2] = {};
    SatClipStep clips[2] = {};
    if (status != 0 || !saturator_clipSteps(sat, frame, io, clips) || !highPass_filtersPair(hp, frame, io)) {
        if (products)
            products->apply(frame->frames);
        status |= saturator_finishBlock(sat, frame);
        return status != 0 ? status : highPass_process(hp, frame);
    }
    int32_t hpStatus = 0;
    highPass_beginBlock(hp, frame, &hpStatus);

    // The products in the loop only on the saturator's channels, from other buffers.
    float* const x = io[0];
    float* const y = io[1];
    const bool inLoop = products && products->io[0] == x && products->io[1] == y && products->by[0] != x
                        && products->by[0] != y && products->by[1] != x && products->by[1] != y;
    SatHpStep step{x,
                   y,
                   clips[0],
                   clips[1],
                   highPass_recursion(hp, 0),
                   highPass_recursion(hp, 1),
                   inLoop ? products->by[0] : nullptr,
                   inLoop ? products->by[1] : nullptr,
                   inLoop ? products->gain[0] : 0.0f,
                   inLoop ? products->gain[1] : 0.0f};
    if (products && !inLoop)
        products->apply(frame->frames);
    int32_t genStatus = 0;
    SigGenSinePair pair;
    if (saturator_oscillatorPair(sat, &genStatus, &pair)) {
        loop(step, pair, inLoop);
    } else {
        if (inLoop)
            products->apply(frame->frames);
        // A failing oscillator fails the saturator: the high-pass does not run.
        for (uint32_t k = 0; k < frame->frames; ++k) {
            if (genStatus == 0)
                step.at<false>(k);
            else
                step.at<false, false>(k);
        }
    }
    highPass_keep(hp, 0, step.rx);
    highPass_keep(hp, 1, step.ry);
    saturator_settleChannel(sat, 0, step.cx.sum);
    saturator_settleChannel(sat, 1, step.cy.sum);
    return genStatus != 0 ? genStatus : hpStatus;
}

bool anyFading(const ModFader& mod)
{
    for (uint32_t i = 0; i < mod.getParams().numChannels; ++i)
        if (mod.getFadeState(i).fading)
            return true;
    return false;
}

} // namespace

int32_t satHighPass_process(void* saturator, void* highPass, AudioFrame* frame)
{
    return satHighPass(static_cast<saturator_t*>(saturator), static_cast<highPass_t*>(highPass), frame, nullptr);
}

int32_t modSatHighPass_process(void* modulator, void* saturator, void* highPass, AudioFrame* frame)
{
    ModFader* mod = faderOf<ModFader>(modulator);
    auto* sat = static_cast<saturator_t*>(saturator);
    auto* hp = static_cast<highPass_t*>(highPass);
    if (!mod || !frame)
        return -1;
    if (!simdKernels().sharedPasses) {
        const int32_t first = mod->process(*frame);
        return first != 0 ? first : satHighPass(sat, hp, frame, nullptr);
    }
    int32_t status = 0;
    if (!mod->beginBlock(*frame, status))
        return status != 0 ? status : satHighPass(sat, hp, frame, nullptr);
    // The fader's process, but for the current instance's products while
    // no channel fades; the faders ignore their instances' statuses.
    const uint32_t n = frame->frames;
    mod->outgoingInstance().processBuffers(n, mod->io(), mod->scratch());
    ModulatorProducts products;
    const bool steady = !anyFading(*mod) && mod->currentInstance().productsBeside(n, mod->io(), products);
    if (!steady)
        mod->currentInstance().processBuffers(n, mod->io(), mod->io());
    mod->endBlock();
    return satHighPass(sat, hp, frame, steady ? &products : nullptr);
}

int32_t envSigGen_process(void* envelope, void* generator, AudioFrame* frame)
{
    EnvFader* env = faderOf<EnvFader>(envelope);
    GenFader* gen = faderOf<GenFader>(generator);
    if (!env || !gen || !frame)
        return -1;
    if (!simdKernels().sharedPasses || !apartChannels(*env, *gen)) {
        const int32_t first = env->process(*frame);
        return first != 0 ? first : gen->process(*frame);
    }
    int32_t status = 0;
    if (!env->beginBlock(*frame, status))
        return status != 0 ? status : gen->process(*frame);
    const uint32_t n = frame->frames;
    int32_t genStatus = 0;
    const bool generates = gen->beginBlock(*frame, genStatus);

    // The generator's block up to its sines, which then run in the envelope's
    // loops; the faders ignore their instances' statuses.
    SigGenSineJobs jobs;
    SineLanes lanes;
    bool beside = false;
    if (generates) {
        CSigGen::prepareBeside(gen->outgoingInstance(), gen->scratch(), gen->currentInstance(), gen->io(), n, jobs);
        beside = jobs.toLanes(lanes);
        if (!beside)
            jobs.generate(n);
    }
    // The generator's crossfade formed as its lanes make the samples, where
    // its outgoing and current sines fill the four lanes in that order.
    float genStart = 0.0f;
    float genInc = 0.0f;
    if (beside && lanes.count == 4 && gen->fadesAlike(genStart, genInc) && lanes.out[0] == gen->scratch()[0]
        && lanes.out[1] == gen->scratch()[1] && lanes.out[2] == gen->io()[0] && lanes.out[3] == gen->io()[1]) {
        lanes.mixing = true;
        lanes.fade = genStart;
        lanes.fadeStep = genInc;
    }
    // A crossfade along a line is formed in the pass where it can be.
    EnvCrossfade line{};
    const bool onALine = env->fadesOnALine(line.start, line.inc);
    bool mixed = false;
    CEnvEst::processBeside(env->outgoingInstance(), env->scratch(), env->currentInstance(), env->io(), n,
                           beside ? &lanes : nullptr, onALine ? &line : nullptr, &mixed);
    if (beside) {
        lanes.upTo(n);
        jobs.fromLanes(lanes);
    }
    if (mixed)
        env->endBlockMixed(line.start + static_cast<float>(n) * line.inc);
    else
        env->endBlock();
    if (generates) {
        if (lanes.mixing)
            gen->endBlockMixed(lanes.fade);
        else
            gen->endBlock();
    }
    return genStatus;
}
