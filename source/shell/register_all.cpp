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

const plugin_info_t kPluginInfo = {
    0x54523434, // 'TR44'
    TRUMBLEX44_VERSION,
    "TRUMBLEX44",
    "5e0c71a2b9f84d6390d2a7c4e18b6f05",
    "a3f58c1d07e94b2c8e6d15f9b2c47a80",
};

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
    int32_t status = register_plugin_info(2, 2, kPluginInfo);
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
