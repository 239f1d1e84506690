#include "shell/registry.h"

#include "engine/acu_gain.h"
#include "engine/acu_model.h"
#include "engine/acu_presets.h"
#include "engine/acu_spec_params.h"
#include "engine/ms_env_est.h"
#include "engine/ms_high_pass.h"
#include "engine/ms_in_splitter.h"
#include "engine/ms_modulator.h"
#include "engine/ms_out_mixer.h"
#include "engine/ms_saturator.h"
#include "engine/ms_sig_gen.h"

namespace {

// Registered as a temporary and destroyed again: the registry keeps only
// tables, factories, copied ranges and parameter pointers.
template <typename Spec>
int32_t registerModule()
{
    Spec spec;
    return register_module_spec(spec);
}

template <typename Unit>
int32_t registerUnit()
{
    Unit unit;
    return register_control_unit(unit);
}

} // namespace

int32_t register_all()
{
    int32_t status = register_plugin_info(2, 2, product_record());
    set_channel_count(6);

    // The chain, in processing order.
    using ModuleStep = int32_t (*)();
    const ModuleStep modules[] = {
        registerModule<CMsInSplitter>,
        registerModule<CMsEnvEst>,
        registerModule<CMsSigGen>,
        registerModule<CMsModulator>,
        registerModule<CMsSaturator>,
        registerModule<CMsHighPass>,
        registerModule<CMsOutMixer>,
    };
    for (ModuleStep step : modules)
        if (status == 0)
            status = step();

    using UnitStep = int32_t (*)();
    const UnitStep units[] = {
        registerUnit<CAcuGain>,
        registerUnit<CAcuSpecParams>,
        registerUnit<CAcuPresets>,
        registerUnit<CAcuModel>,
    };
    for (UnitStep step : units)
        if (status == 0)
            status = step();

    return status;
}
