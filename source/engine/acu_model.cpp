/*
 * Handles the model parameter. Its integer value picks an entry of kModels, and applyModel writes
 * that entry into the envelope estimator and the signal generator, inside beginChange/commitChange
 * on both faders. The attack, release and frequency maps live in the CAcuSpecParams unit. Each one
 * is rebuilt from the model's ranges, and the module's current value is moved to the same knob
 * position under the new map. Every step runs only while the previous ones returned 0.
 */
#include "engine/acu_model.h"

#include "engine/acu_spec_params.h"
#include "engine/model_table.h"
#include "engine/ms_env_est.h"
#include "engine/ms_sig_gen.h"
#include "params/params.h"

namespace {

// Moves a module value from the old map into the new one at the same knob position.
// The new map is kept whatever the setter answers.
template <typename Get, typename Set>
int32_t remap(Get get, Set set, LinearMap& map, LinearMap newMap)
{
    float current = 0.0f;
    if (get(&current) != 0)
        return -1;
    // Inverts the old map to recover the knob position. With an old slope of 2 and intercept of
    // 10, a current value of 30 gives knob 10. A new slope of 3 and intercept of 5 then sets 35.
    const float knob = (current - map.intercept) / map.slope;
    const int32_t status = set(newMap.slope * knob + newMap.intercept);
    // The new map is stored even if the setter failed.
    map = newMap;
    return status;
}

} // namespace

CAcuModel::CAcuModel()
{
    paramCount = 1;
    indexCell = &indexCellOf();
    createUnit = &create;
}

int32_t CAcuModel::apply(void* const* handles, CAudioControlUnit* const* units, int32_t indexInUnit,
                         float plain)
{
    if (indexInUnit != 0 || !handles)
        return 1;
    // The plain value is truncated toward zero. A negative value wraps to a large unsigned number,
    // which the check below rejects.
    const auto model = static_cast<uint32_t>(static_cast<int32_t>(plain));
    if (model >= 6)
        return 1;
    return applyModel(handles, units, model) == -1 ? 1 : 0;
}

CParamSpec* CAcuModel::getParamSpec(int32_t indexInUnit)
{
    return indexInUnit == 0 ? &paramModel() : nullptr;
}

int32_t CAcuModel::applyModel(void* const* handles, CAudioControlUnit* const* units, uint32_t m)
{
    // Out-of-table indices return −1 before any module is touched.
    if (m >= kModelCount)
        return -1;
    const model_t& model = kModels[m];
    EnvEstFader* envFader = CMsEnvEst::fader(handles);
    SigGenFader* genFader = CMsSigGen::fader(handles);
    const int32_t unitNumber = CAcuSpecParams().getIndex();
    // The spec unit is looked up at that unit's own index in the units array. The dynamic_cast
    // gives null if a different unit sits there.
    auto* spec = units ? dynamic_cast<CAcuSpecParams*>(units[unitNumber]) : nullptr;
    if (!envFader || !genFader || !spec)
        return -1;
    CEnvEst* env = envFader->getModule();
    CSigGen* gen = genFader->getModule();

    // Every setting of both modules changes inside one crossfaded change.
    int32_t status = envFader->beginChange();
    if (status == 0)
        status = genFader->beginChange();
    if (status == 0)
        status = env->setSmoothing(model.smoothMs);
    if (status == 0)
        status = env->setDecimation(model.decimation);
    if (status == 0)
        status = env->setDetector(model.detector);
    if (status == 0) {
        LinearMap map = spec->getAttackMap();
        status = remap([&](float* v) { return env->getAttack(v); },
                       [&](float v) { return env->setAttack(v); }, map,
                       spec->getParamSpec(0)->linearMapTo(model.attackAt1, model.attackAt1000));
        // Writes back the map that remap replaced, whether or not the setter succeeded.
        spec->setAttackMap(map);
    }
    if (status == 0) {
        LinearMap map = spec->getReleaseMap();
        status = remap([&](float* v) { return env->getRelease(v); },
                       [&](float v) { return env->setRelease(v); }, map,
                       spec->getParamSpec(1)->linearMapTo(model.releaseAt1, model.releaseAt1000));
        spec->setReleaseMap(map);
    }
    if (status == 0)
        status = gen->setLevel(model.levelTenthsDb);
    if (status == 0)
        status = gen->setDuty(model.dutyPercent);
    if (status == 0)
        status = gen->setWaveform(model.waveform);
    if (status == 0) {
        LinearMap map = spec->getFrequencyMap();
        status = remap([&](float* v) { return gen->getFrequency(v); },
                       [&](float v) { return gen->setFrequency(v); }, map,
                       spec->getParamSpec(2)->linearMapTo(model.frequencyAt1, model.frequencyAt1000));
        spec->setFrequencyMap(map);
    }
    if (status == 0)
        status = envFader->commitChange();
    if (status == 0)
        status = genFader->commitChange();
    return status;
}
