// Range handling shared by the plain modules that take channel ranges.
#pragma once

#include <cstdint>

#include "dsp/module_types.h"

// Accepts exactly numRanges ranges whose counts add up to numChannels; stores
// them in rangeTable and expands them, in order, into channelIndex. -1 and
// nothing written otherwise.
int32_t storeChannelRanges(const buffer_range_t* ranges, uint32_t count, uint32_t numRanges,
                           uint32_t numChannels, buffer_range_t* rangeTable,
                           uint32_t* channelIndex);
