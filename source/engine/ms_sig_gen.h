// The signal generator on engine channels 4 and 5, behind its crossfader.
#pragma once

#include "dsp/sig_gen.h"
#include "dsp/fader.h"
#include "engine/module_spec.h"

using SigGenFader = CFader<CSigGen, sigGen_params_t>;

class CMsSigGen : public CModuleSpec {
    TRUMBLEX44_MODULE_SPEC_CELL(CMsSigGen)
public:
    CMsSigGen();
    int32_t configure(void* const* handles) override;

    // This module's fader in an engine's handle table, or null.
    static SigGenFader* fader(void* const* handles);
};
