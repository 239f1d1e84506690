// The envelope estimator on engine channels 2 and 3, behind its crossfader.
#pragma once

#include "dsp/env_est.h"
#include "dsp/fader.h"
#include "engine/module_spec.h"

using EnvEstFader = CFader<CEnvEst, envEst_params_t>;

class CMsEnvEst : public CModuleSpec {
    TRUMBLEX44_MODULE_SPEC_CELL(CMsEnvEst)
public:
    CMsEnvEst();
    int32_t configure(void* const* handles) override;

    // This module's fader in an engine's handle table, or null.
    static EnvEstFader* fader(void* const* handles);
};
