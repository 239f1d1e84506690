// Chain position 5: the 20 Hz high-pass on the effect path.
#pragma once

#include "engine/module_spec.h"

class CMsHighPass : public CModuleSpec {
    TRUMBLEX44_MODULE_SPEC_CELL(CMsHighPass)

public:
    CMsHighPass();
    int32_t configure(void* const* handles) override;
    // The module holds its cut-off as a fraction of the rate.
    int32_t rateChanged(void* const* handles) override { return configure(handles); }
};
