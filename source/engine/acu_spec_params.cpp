/*
 * Maps the "Res N", "Res W" and "Frequency" plain values through the three linear maps held here.
 * The maps start as the identity (slope 1, intercept 0) until a model sets them. Attack and
 * release are written straight to the estimator. Frequency goes to the generator inside a
 * begin/commit change on its fader.
 */
#include "engine/acu_spec_params.h"

#include "engine/ms_env_est.h"
#include "engine/ms_sig_gen.h"
#include "params/params.h"

CAcuSpecParams::CAcuSpecParams()
{
    paramCount = 3;
    indexCell = &indexCellOf();
    createUnit = &create;
}

int32_t CAcuSpecParams::apply(void* const* handles, CAudioControlUnit* const*, int32_t indexInUnit,
                              float plain)
{
    if (indexInUnit < 0 || indexInUnit > 2)
        return 1;
    EnvEstFader* envFader = CMsEnvEst::fader(handles);
    SigGenFader* genFader = CMsSigGen::fader(handles);
    if (!envFader || !genFader)
        return 1;
    CEnvEst* env = envFader->getModule();
    CSigGen* gen = genFader->getModule();

    int32_t status = 0;
    switch (indexInUnit) {
    case 0: // attack and release act on the running estimator, without a crossfade
        // With a slope of 2 and intercept of 5, a plain value of 10 sets 25.
        status = env->setAttack(attackMap.slope * plain + attackMap.intercept);
        break;
    case 1:
        status = env->setRelease(releaseMap.slope * plain + releaseMap.intercept);
        break;
    default:
        // The begin and commit statuses are not checked; only the setter's status reaches the
        // result.
        genFader->beginChange();
        status = gen->setFrequency(frequencyMap.slope * plain + frequencyMap.intercept);
        genFader->commitChange();
        break;
    }
    // Only −1 from the setter is reported as failure.
    return status == -1 ? 1 : 0;
}

CParamSpec* CAcuSpecParams::getParamSpec(int32_t indexInUnit)
{
    switch (indexInUnit) {
    case 0: return &paramResN();
    case 1: return &paramResW();
    case 2: return &paramFrequency();
    default: return nullptr;
    }
}
