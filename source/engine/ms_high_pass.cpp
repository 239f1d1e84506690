#include "engine/ms_high_pass.h"

#include "dsp/high_pass.h"

namespace {

const highPass_config_t kHighPassConfig = {16, 2, 1, 128};
const buffer_range_t kHighPassRanges[] = {{2, 2}};

} // namespace

CMsHighPass::CMsHighPass()
{
    frameSize = 128;
    rangeCount = 1;
    indexCell = &indexCellOf();
    fxns = &highPass_fxns;
    createParams = &kHighPassConfig;
    ranges = kHighPassRanges;
    createSpec = &CMsHighPass::create;
}

int32_t CMsHighPass::configure(void* const* handles)
{
    void* hp = findHandle(handles);
    if (!hp)
        return 1;
    return highPass_setCutoff(hp, 20.0f) == -1 ? 1 : 0;
}
