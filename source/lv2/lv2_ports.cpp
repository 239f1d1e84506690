/*
 * Looks up each control port's parameter record and host id by its short id, stopping at the first
 * one the registry lacks.
 */
#include "lv2/lv2_ports.h"

#include "params/param_spec.h"
#include "shell/registry.h"

namespace trumblex44_lv2 {

bool bindControlPorts(const CParamSpec* specs[kControlPortCount], int32_t paramIds[kControlPortCount])
{
    for (uint32_t p = 0; p < kControlPortCount; ++p) {
        specs[p] = find_param_spec(kControlShortIds[p]);
        if (!specs[p])
            return false;
        paramIds[p] = specs[p]->paramId;
    }
    return true;
}

} // namespace trumblex44_lv2
