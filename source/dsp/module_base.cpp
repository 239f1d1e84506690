/*
 * Implements the shared part of the class-based modules: the range-copy block of the walk, the
 * default setters, and the C run table. Each table entry casts the engine's handle back to the
 * base class and calls the virtual operation, so overrides in derived classes take effect.
 */
#include "dsp/module_base.h"

void CKorvanModuleBase::walkBase(MemWalker& walker, CKorvanModuleBase* self, uint32_t numRanges)
{
    walker.take(self, &CKorvanModuleBase::rangeCopy, numRanges, 4);
    if (self)
        self->rangeCapacity = numRanges;
}

int32_t CKorvanModuleBase::setChannelRanges(const buffer_range_t* ranges, uint32_t count)
{
    // The count must equal numRanges from the creation record.
    if (!ranges || count == 0 || count != rangeCapacity || !rangeCopy)
        return -1;
    for (uint32_t r = 0; r < count; ++r)
        rangeCopy[r] = ranges[r];
    rangeCount = count;
    return 0;
}

int32_t CKorvanModuleBase::setSampleRate(uint32_t rateCode)
{
    // Any code is stored without checking.
    sampleRateCode = rateCode;
    return 0;
}

int32_t CKorvanModuleBase::setEnabled(bool flag)
{
    enabled = flag;
    return 0;
}

namespace {

CKorvanModuleBase* toModule(void* handle)
{
    return static_cast<CKorvanModuleBase*>(handle);
}

int32_t runProcess(void* handle, AudioFrame* frame)
{
    if (!handle || !frame)
        return -1;
    return toModule(handle)->process(*frame);
}

int32_t runReset(void* handle)
{
    return handle ? toModule(handle)->reset() : -1;
}

int32_t runSetChannelRanges(void* handle, const buffer_range_t* ranges, uint32_t count)
{
    return handle ? toModule(handle)->setChannelRanges(ranges, count) : -1;
}

int32_t runSetSampleRate(void* handle, uint32_t rateCode)
{
    return handle ? toModule(handle)->setSampleRate(rateCode) : -1;
}

int32_t runSetEnabled(void* handle, int32_t flag)
{
    // Any nonzero flag enables the module.
    return handle ? toModule(handle)->setEnabled(flag != 0) : -1;
}

} // namespace

const module_run_fxns_t korvanRunFxns = {
    runProcess, runReset, runSetChannelRanges, runSetSampleRate, runSetEnabled,
};
