// "Mix", "Intensity" and "Volume": ramped gain targets of the input splitter
// and the output mixer.
#pragma once

#include "engine/control_unit.h"

class CAcuGain : public CAudioControlUnit {
    TRUMBLEX44_CONTROL_UNIT_CELL(CAcuGain)
public:
    CAcuGain();
    int32_t apply(void* const* handles, CAudioControlUnit* const* units, int32_t indexInUnit,
                  float plain) override;
    CParamSpec* getParamSpec(int32_t indexInUnit) override;
};
