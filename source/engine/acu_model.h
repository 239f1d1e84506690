// "Model": writes a sound model into the envelope estimator and the generator
// inside one crossfaded change, re-mapping the special parameters so their
// knob positions stay where they are.
#pragma once

#include "engine/control_unit.h"

class CAcuModel : public CAudioControlUnit {
    TRUMBLEX44_CONTROL_UNIT_CELL(CAcuModel)
public:
    CAcuModel();
    int32_t apply(void* const* handles, CAudioControlUnit* const* units, int32_t indexInUnit,
                  float plain) override;
    CParamSpec* getParamSpec(int32_t indexInUnit) override;

    // 0 on success, -1 on failure.
    int32_t applyModel(void* const* handles, CAudioControlUnit* const* units, uint32_t model);
};
