/*
 * Checks a channel range table against the expected range and channel counts, then copies it and
 * expands each range into consecutive channel numbers; a rejected table leaves both outputs
 * unwritten.
 */
#include "dsp/channel_ranges.h"

int32_t storeChannelRanges(const buffer_range_t* ranges, uint32_t count, uint32_t numRanges,
                           uint32_t numChannels, buffer_range_t* rangeTable,
                           uint32_t* channelIndex)
{
    if (!ranges || !rangeTable || !channelIndex || count != numRanges)
        return -1;
    // Summed in 64 bits so that large counts cannot wrap around to equal numChannels.
    uint64_t total = 0;
    for (uint32_t r = 0; r < count; ++r)
        total += ranges[r].count;
    if (total != numChannels)
        return -1;
    // For example, ranges {first 4, count 2} and {first 10, count 1} give channelIndex 4, 5, 10.
    uint32_t pos = 0;
    for (uint32_t r = 0; r < count; ++r) {
        rangeTable[r] = ranges[r];
        for (uint32_t k = 0; k < ranges[r].count; ++k)
            channelIndex[pos++] = ranges[r].first + k;
    }
    return 0;
}
