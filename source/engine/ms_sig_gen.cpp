/*
 * Builds the signal generator module's chain entry behind its crossfader; once the engine has made
 * the module, configure sets the fade length.
 */
#include "engine/ms_sig_gen.h"

namespace {

const sigGen_params_t kCreateParams = {16, 2, 1, 128};
const buffer_range_t kRanges[] = {{4, 2}};

} // namespace

CMsSigGen::CMsSigGen()
{
    frameSize = 128;
    rangeCount = 1;
    indexCell = &indexCellOf();
    fxns = &SigGenFader::moduleFxns;
    createParams = &kCreateParams;
    ranges = kRanges;
    createSpec = &CMsSigGen::create;
}

SigGenFader* CMsSigGen::fader(void* const* handles)
{
    // fader is static, so it builds a temporary spec only to search the handle table with it.
    return static_cast<SigGenFader*>(CMsSigGen().findHandle(handles));
}

int32_t CMsSigGen::configure(void* const* handles)
{
    SigGenFader* f = static_cast<SigGenFader*>(findHandle(handles));
    if (!f)
        return 1;
    // Only -1 from setFadeLength gives 1; any other status counts as success.
    return f->setFadeLength(384) == -1 ? 1 : 0;
}
