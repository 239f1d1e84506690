/*
 * Checks "Preset" and "Save" values without touching any module. A value passes, returning 0, only
 * when it lies within float epsilon of a grid point from minValue to maxValue, stepped by step.
 */
#include "engine/acu_presets.h"

#include <cmath>

#include "params/params.h"

CAcuPresets::CAcuPresets()
{
    paramCount = 2;
    indexCell = &indexCellOf();
    createUnit = &create;
}

int32_t CAcuPresets::apply(void* const*, CAudioControlUnit* const*, int32_t indexInUnit, float plain)
{
    const CParamSpec* spec = getParamSpec(indexInUnit);
    if (!spec)
        return 1;
    const int32_t last = static_cast<int32_t>(spec->maxValue);
    // A step below 1, including 0, is treated as 1, so the loop always advances. With min 0, max 8
    // and step 2, the values 0, 2, 4, 6 and 8 pass, and 3 returns 1.
    const int32_t stride = spec->step >= 1.0f ? static_cast<int32_t>(spec->step) : 1;
    for (int32_t k = static_cast<int32_t>(spec->minValue); k <= last; k += stride)
        if (std::fabs(static_cast<float>(k) - plain) < 1.1920929e-7f)
            return 0;
    return 1;
}

CParamSpec* CAcuPresets::getParamSpec(int32_t indexInUnit)
{
    switch (indexInUnit) {
    case 0: return &paramPreset();
    case 1: return &paramSave();
    default: return nullptr;
    }
}
