/*
 * Converts between sample rates and their codes 0 to 15 through one shared table, finds a
 * channel's position in a channel index list, and carves a pointer table plus equal float buffers
 * out of one raw block. The lookups report 0 on success and -1 otherwise; the layout returns the
 * first byte past its buffers.
 */
#include "dsp/module_helpers.h"

#include <cstddef>

const uint32_t sampleRateTable[16] = {
    8000, 11025, 12000, 16000, 22050, 24000, 32000, 37209,
    44100, 48000, 64000, 88200, 96000, 128000, 176400, 192000,
};

int32_t rateFromCode(uint32_t code, uint32_t* rate)
{
    if (!rate)
        return -1;
    if (code < 16) {
        *rate = sampleRateTable[code];
        return 0;
    }
    *rate = 44100;
    return -1;
}

int32_t codeFromRate(uint32_t rate, uint32_t* code)
{
    if (!code)
        return -1;
    *code = kDefaultRateCode;
    for (uint32_t c = 0; c < 16; ++c) {
        if (sampleRateTable[c] == rate) {
            *code = c;
            return 0;
        }
    }
    return -1;
}

int32_t findChannelIndex(const uint32_t* channelIndex, uint32_t count, uint32_t channel,
                         uint32_t* position)
{
    int32_t status = -1;
    if (!channelIndex)
        return status;
    // There is no early exit, so with duplicate channels the position of the last match wins.
    for (uint32_t i = 0; i < count; ++i) {
        if (channelIndex[i] == channel) {
            if (position)
                *position = i;
            status = 0;
        }
    }
    return status;
}

void* layoutChannelBuffers(void* block, uint32_t count, uint32_t length, uint32_t alignment)
{
    uint32_t align = alignment;
    // An alignment that is not a power of two is rounded up to the next one, so 12 becomes 16 and
    // the mask below works; 0 means no alignment.
    if (align != 0 && (align & (align - 1)) != 0) {
        uint32_t p = 1;
        while (p < align)
            p <<= 1;
        align = p;
    }
    auto** table = static_cast<float**>(block);
    uintptr_t address = reinterpret_cast<uintptr_t>(table + count);
    if (align != 0)
        address = (address + align - 1) & ~static_cast<uintptr_t>(align - 1);
    auto* buffer = reinterpret_cast<float*>(address);
    for (uint32_t i = 0; i < count; ++i)
        table[i] = buffer + static_cast<size_t>(i) * length;
    return buffer + static_cast<size_t>(count) * length;
}
