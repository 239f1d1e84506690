// Last chain position: mixes the dry and processed pairs onto the output.
#pragma once

#include "engine/module_spec.h"

class CMsOutMixer : public CModuleSpec {
    TRUMBLEX44_MODULE_SPEC_CELL(CMsOutMixer)

public:
    CMsOutMixer();
    int32_t configure(void* const* handles) override;
};
