// "Res N", "Res W" and "Frequency": mapped through the current model's ranges
// onto the envelope estimator's times and the generator's frequency.
#pragma once

#include "engine/control_unit.h"
#include "params/param_spec.h"

using LinearMap = CParamSpec::LinearMap;

class CAcuSpecParams : public CAudioControlUnit {
    TRUMBLEX44_CONTROL_UNIT_CELL(CAcuSpecParams)
public:
    CAcuSpecParams();
    int32_t apply(void* const* handles, CAudioControlUnit* const* units, int32_t indexInUnit,
                  float plain) override;
    CParamSpec* getParamSpec(int32_t indexInUnit) override;

    LinearMap getAttackMap() const { return attackMap; }
    LinearMap getReleaseMap() const { return releaseMap; }
    LinearMap getFrequencyMap() const { return frequencyMap; }
    void setAttackMap(LinearMap map) { attackMap = map; }
    void setReleaseMap(LinearMap map) { releaseMap = map; }
    void setFrequencyMap(LinearMap map) { frequencyMap = map; }

private:
    LinearMap attackMap{1.0f, 0.0f};
    LinearMap releaseMap{1.0f, 0.0f};
    LinearMap frequencyMap{1.0f, 0.0f};
};
