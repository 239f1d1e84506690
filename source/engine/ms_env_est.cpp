#include "engine/ms_env_est.h"

namespace {

const envEst_params_t kCreateParams = {16, 2, 1, 128};
const buffer_range_t kRanges[] = {{2, 2}};

} // namespace

CMsEnvEst::CMsEnvEst()
{
    frameSize = 128;
    rangeCount = 1;
    indexCell = &indexCellOf();
    fxns = &EnvEstFader::moduleFxns;
    createParams = &kCreateParams;
    ranges = kRanges;
    createSpec = &CMsEnvEst::create;
}

EnvEstFader* CMsEnvEst::fader(void* const* handles)
{
    return static_cast<EnvEstFader*>(CMsEnvEst().findHandle(handles));
}

int32_t CMsEnvEst::configure(void* const* handles)
{
    EnvEstFader* f = static_cast<EnvEstFader*>(findHandle(handles));
    if (!f)
        return 1;
    // Not a sound change: no crossfade.
    return f->getModule()->setLevelTime(0.1f) == -1 ? 1 : 0;
}
