// The modulator: engine channels 2 and 3 times 4 and 5, behind its crossfader.
#pragma once

#include "dsp/modulator.h"
#include "dsp/fader.h"
#include "engine/module_spec.h"

using ModulatorFader = CFader<CModulator, modulator_params_t>;

class CMsModulator : public CModuleSpec {
    TRUMBLEX44_MODULE_SPEC_CELL(CMsModulator)
public:
    CMsModulator();
    int32_t configure(void* const* handles) override;

    // This module's fader in an engine's handle table, or null.
    static ModulatorFader* fader(void* const* handles);
};
