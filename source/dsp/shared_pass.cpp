#include "dsp/shared_pass.h"

#include <xmmintrin.h>

#include <cmath>

#include "dsp/env_est.h"
#include "dsp/fader.h"
#include "dsp/high_pass.h"
#include "dsp/saturator.h"
#include "dsp/sig_gen.h"
#include "dsp/simd_kernels.h"

namespace {

using EnvFader = CFader<CEnvEst, envEst_params_t>;
using GenFader = CFader<CSigGen, sigGen_params_t>;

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

// 0.35 x clamp(p x, -1, 1) as the block kernels form it, without branches
// on the signal: min and max return their second operand for a NaN, so a
// NaN passes through.
inline float hardClip(float p, float x)
{
    const __m128 v = _mm_set_ss(p * x);
    const __m128 c = _mm_max_ss(_mm_set_ss(-1.0f), _mm_min_ss(_mm_set_ss(1.0f), v));
    return 0.35f * _mm_cvtss_f32(c);
}

// Two distinct channels, the same for both modules, on blocks of one length.
// The scalar level keeps the stages apart, as the reference the shared pass
// is checked against.
bool sharesChannels(const saturator_t* sat, const highPass_t* hp, const AudioFrame* frame)
{
    if (!sat || !hp || simdLevel() == SimdLevel::Scalar || saturator_admit(sat, frame) != 1)
        return false;
    return sat->numChannels == 2 && hp->numChannels == 2 && hp->blockLength == sat->blockLength
           && sat->channelIndex[0] != sat->channelIndex[1] && hp->channelIndex[0] == sat->channelIndex[0]
           && hp->channelIndex[1] == sat->channelIndex[1];
}

// One sample of the saturator's clip, level sums and history, and of the
// high-pass, on both channels.
struct SatHpStep {
    float* x;
    float* y;
    float* hx;
    float* hy;
    float px;
    float py;
    HpRecursion rx;
    HpRecursion ry;
    float sumX;
    float sumY;

    inline __attribute__((always_inline)) void operator()(uint32_t k)
    {
        const float a = x[k];
        const float b = y[k];
        sumX += std::fabs(a);
        sumY += std::fabs(b);
        hx[k] = a;
        hy[k] = b;
        x[k] = rx.step(hardClip(px, a));
        y[k] = ry.step(hardClip(py, b));
    }
};

// The block's loop: the oscillator's sine pair with the step beside it. The
// step is copied in and out, so that its fields stay in registers.
inline __attribute__((always_inline)) void satHpLoop(SatHpStep& step, const SigGenSinePair& pair)
{
    SatHpStep s = step;
    sinePair(*pair.first, *pair.second, pair.firstOut, pair.secondOut, pair.frames, [&s](uint32_t k) { s(k); });
    step = s;
}

void satHpLoopSse2(SatHpStep& step, const SigGenSinePair& pair)
{
    satHpLoop(step, pair);
}

// The same operations in the three-operand encoding, which spares the
// register copies of the two-operand one.
__attribute__((target("avx2"))) void satHpLoopAvx2(SatHpStep& step, const SigGenSinePair& pair)
{
    satHpLoop(step, pair);
}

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

int32_t satHighPass_process(void* saturator, void* highPass, AudioFrame* frame)
{
    auto* sat = static_cast<saturator_t*>(saturator);
    auto* hp = static_cast<highPass_t*>(highPass);
    if (!sharesChannels(sat, hp, frame))
        return oneAfterTheOther(sat, hp, frame);

    int32_t status = saturator_beginBlock(sat);
    if (status != 0 || !saturator_clipsPointwise(sat, 0) || !saturator_clipsPointwise(sat, 1)) {
        status |= saturator_finishBlock(sat, frame);
        return status != 0 ? status : highPass_process(hp, frame);
    }
    int32_t hpStatus = 0;
    highPass_beginBlock(hp, frame, &hpStatus);

    float* const x = frame->channels[sat->channelIndex[0]];
    float* const y = frame->channels[sat->channelIndex[1]];
    HpSection& sectionX = hp->bank->sections[0];
    HpSection& sectionY = hp->bank->sections[1];
    SatHpStep step{x,
                   y,
                   sat->history[0],
                   sat->history[1],
                   saturator_shapeParameter(sat, 0),
                   saturator_shapeParameter(sat, 1),
                   HpRecursion(sectionX),
                   HpRecursion(sectionY),
                   0.0f,
                   0.0f};
    int32_t genStatus = 0;
    SigGenSinePair pair;
    if (sat->gen->pairBeside(sat->oscFrame, genStatus, pair)) {
        (simdLevel() == SimdLevel::Avx2 ? satHpLoopAvx2 : satHpLoopSse2)(step, pair);
    } else {
        const uint32_t N = sat->blockLength;
        if (genStatus == 0) {
            for (uint32_t k = 0; k < N; ++k)
                step(k);
        } else {
            // A failing oscillator fails the saturator: the high-pass does not run.
            for (uint32_t k = 0; k < N; ++k) {
                step.sumX += std::fabs(x[k]);
                step.sumY += std::fabs(y[k]);
                step.hx[k] = x[k];
                step.hy[k] = y[k];
                x[k] = hardClip(step.px, step.hx[k]);
                y[k] = hardClip(step.py, step.hy[k]);
            }
        }
    }
    step.rx.store(sectionX);
    step.ry.store(sectionY);
    saturator_settleChannel(sat, 0, step.sumX);
    saturator_settleChannel(sat, 1, step.sumY);
    return genStatus != 0 ? genStatus : hpStatus;
}

int32_t envSigGen_process(void* envelope, void* generator, AudioFrame* frame)
{
    EnvFader* env = faderOf<EnvFader>(envelope);
    GenFader* gen = faderOf<GenFader>(generator);
    if (!env || !gen || !frame)
        return -1;
    // The scalar level keeps the stages apart, as the reference.
    if (simdLevel() == SimdLevel::Scalar || !apartChannels(*env, *gen)) {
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
        CSigGen::prepareTogether(gen->outgoingInstance(), gen->scratch(), gen->currentInstance(), gen->io(), n,
                                 jobs);
        beside = jobs.toLanes(lanes);
        if (!beside)
            jobs.generate(n);
    }
    CEnvEst::processBeside(env->outgoingInstance(), env->scratch(), env->currentInstance(), env->io(), n,
                           beside ? &lanes : nullptr);
    if (beside) {
        lanes.upTo(n);
        jobs.fromLanes(lanes);
    }
    env->endBlock();
    if (generates)
        gen->endBlock();
    return genStatus;
}
