#include "engine/ms_modulator.h"

namespace {

const modulator_params_t kCreateParams = {16, 4, 2, 128};
// The processing path, then the generator's output that multiplies it.
const buffer_range_t kRanges[] = {{2, 2}, {4, 2}};

} // namespace

CMsModulator::CMsModulator()
{
    frameSize = 128;
    rangeCount = 2;
    indexCell = &indexCellOf();
    fxns = &ModulatorFader::moduleFxns;
    createParams = &kCreateParams;
    ranges = kRanges;
    createSpec = &CMsModulator::create;
}

ModulatorFader* CMsModulator::fader(void* const* handles)
{
    return static_cast<ModulatorFader*>(CMsModulator().findHandle(handles));
}

int32_t CMsModulator::configure(void* const* handles)
{
    ModulatorFader* f = static_cast<ModulatorFader*>(findHandle(handles));
    if (!f)
        return 1;
    return f->setFadeLength(128) == -1 ? 1 : 0;
}
