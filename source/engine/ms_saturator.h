// Chain position 4: the clipper on the effect path.
#pragma once

#include "engine/module_spec.h"

class CMsSaturator : public CModuleSpec {
    TRUMBLEX44_MODULE_SPEC_CELL(CMsSaturator)

public:
    CMsSaturator();
    int32_t configure(void* const* handles) override;
};
