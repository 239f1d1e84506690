#include "dsp/shared_pass.h"

#include <cmath>

#include "dsp/high_pass.h"
#include "dsp/saturator.h"
#include "dsp/sig_gen.h"
#include "dsp/simd_kernels.h"

namespace {

inline float hardClip(float p, float x)
{
    const float v = p * x;
    return 0.35f * (v < -1.0f ? -1.0f : (v > 1.0f ? 1.0f : v));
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

int32_t oneAfterTheOther(void* sat, void* hp, AudioFrame* frame)
{
    const int32_t first = saturator_process(sat, frame);
    return first != 0 ? first : highPass_process(hp, frame);
}

} // namespace

shared_pass_fxn sharedPassFor(const module_fxns_t* first, const module_fxns_t* second)
{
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
    float* const hx = sat->history[0];
    float* const hy = sat->history[1];
    const float px = saturator_shapeParameter(sat, 0);
    const float py = saturator_shapeParameter(sat, 1);
    HpSection& sectionX = hp->bank->sections[0];
    HpSection& sectionY = hp->bank->sections[1];
    HpRecursion rx(sectionX);
    HpRecursion ry(sectionY);
    float sumX = 0.0f;
    float sumY = 0.0f;
    auto sample = [&](uint32_t k) {
        const float a = x[k];
        const float b = y[k];
        sumX += std::fabs(a);
        sumY += std::fabs(b);
        hx[k] = a;
        hy[k] = b;
        x[k] = rx.step(hardClip(px, a));
        y[k] = ry.step(hardClip(py, b));
    };
    int32_t genStatus = 0;
    if (!sat->gen->processBeside(sat->oscFrame, genStatus, sample)) {
        const uint32_t N = sat->blockLength;
        if (genStatus == 0) {
            for (uint32_t k = 0; k < N; ++k)
                sample(k);
        } else {
            // A failing oscillator fails the saturator: the high-pass does not run.
            for (uint32_t k = 0; k < N; ++k) {
                sumX += std::fabs(x[k]);
                sumY += std::fabs(y[k]);
                hx[k] = x[k];
                hy[k] = y[k];
                x[k] = hardClip(px, hx[k]);
                y[k] = hardClip(py, hy[k]);
            }
        }
    }
    rx.store(sectionX);
    ry.store(sectionY);
    saturator_settleChannel(sat, 0, sumX);
    saturator_settleChannel(sat, 1, sumY);
    return genStatus != 0 ? genStatus : hpStatus;
}
