#include "shell/registry.h"

#include "params/params.h"

const plugin_info_t& product_record()
{
    static const plugin_info_t info = {
        0x54523434, // 'TR44'
        TRUMBLEX44_VERSION,
        "TRUMBLEX44",
        "5e0c71a2b9f84d6390d2a7c4e18b6f05",
        "a3f58c1d07e94b2c8e6d15f9b2c47a80",
    };
    return info;
}

int32_t register_parameters()
{
    int32_t status = register_plugin_info(2, 2, product_record());
    CParamSpec* const inIdOrder[] = {
        &paramMix(),  &paramIntensity(), &paramVolume(), &paramResN(),  &paramResW(),
        &paramFrequency(), &paramPreset(), &paramSave(), &paramModel(),
    };
    for (CParamSpec* spec : inIdOrder)
        if (status == 0)
            status = register_param_spec(*spec);
    return status;
}
