// "Preset" and "Save": the unit only checks that a value lies on the grid;
// the processor and the engine load and store the slots.
#pragma once

#include "engine/control_unit.h"

class CAcuPresets : public CAudioControlUnit {
    TRUMBLEX44_CONTROL_UNIT_CELL(CAcuPresets)
public:
    CAcuPresets();
    int32_t apply(void* const* handles, CAudioControlUnit* const* units, int32_t indexInUnit,
                  float plain) override;
    CParamSpec* getParamSpec(int32_t indexInUnit) override;
};
