/*
 * Builds the saturator module's chain entry (frame size, one buffer range, the saturator function
 * table and create parameters); once the engine has made the module, configure sets its drive and
 * shape.
 */
#include "engine/ms_saturator.h"

#include "dsp/saturator.h"

namespace {

const saturator_config_t kSaturatorConfig = {24, 2, 1, 128, 0.0f, 36.0f};
const buffer_range_t kSaturatorRanges[] = {{2, 2}};

} // namespace

CMsSaturator::CMsSaturator()
{
    frameSize = 128;
    rangeCount = 1;
    indexCell = &indexCellOf();
    fxns = &saturator_fxns;
    createParams = &kSaturatorConfig;
    ranges = kSaturatorRanges;
    createSpec = &CMsSaturator::create;
}

int32_t CMsSaturator::configure(void* const* handles)
{
    void* sat = findHandle(handles);
    // When the handle table holds no saturator for this module, configure reports 1.
    if (!sat)
        return 1;
    // 30 dB into HardClip; the results do not decide the outcome.
    saturator_setDrive(sat, 300);
    saturator_setShape(sat, static_cast<int32_t>(SatShape::HardClip));
    return 0;
}
