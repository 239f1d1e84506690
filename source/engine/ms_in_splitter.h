// Chain position 0: spreads the stereo input over the six engine channels.
#pragma once

#include "engine/module_spec.h"

class CMsInSplitter : public CModuleSpec {
    TRUMBLEX44_MODULE_SPEC_CELL(CMsInSplitter)

public:
    CMsInSplitter();
    int32_t configure(void* const* handles) override;
};
