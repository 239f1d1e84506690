#include "dsp/channel_module.h"

int32_t CKorvanChannelModule::setFlag(uint32_t* flags, uint32_t channel, uint32_t value)
{
    uint32_t i = 0;
    if (lookup(channel, &i) != 0)
        return -1;
    flags[i] = value;
    return 0;
}

int32_t CKorvanChannelModule::acceptRanges(const buffer_range_t* ranges, uint32_t count)
{
    if (CKorvanModuleBase::setChannelRanges(ranges, count) != 0)
        return -1;
    uint64_t total = 0;
    for (uint32_t r = 0; r < count; ++r)
        total += ranges[r].count;
    if (total != params.numChannels)
        return -1;
    uint32_t i = 0;
    for (uint32_t r = 0; r < count; ++r) {
        ownRanges[r] = ranges[r];
        for (uint32_t c = 0; c < ranges[r].count; ++c)
            channelIndex[i++] = ranges[r].first + c;
    }
    return 0;
}

void CKorvanChannelModule::markAllDirty()
{
    for (uint32_t i = 0; i < params.numChannels; ++i)
        dirty[i] = 1;
}

void CKorvanChannelModule::resetFlags()
{
    for (uint32_t i = 0; i < params.numChannels; ++i) {
        dirty[i] = 1;
        held[i] = 0;
        active[i] = 1;
    }
}

bool CKorvanChannelModule::gatherChannels(const AudioFrame& frame, float** table) const
{
    if (!frame.channels)
        return false;
    for (uint32_t i = 0; i < params.numChannels; ++i) {
        if (channelIndex[i] >= frame.channelCount)
            return false;
        table[i] = frame.channels[channelIndex[i]];
    }
    return true;
}
