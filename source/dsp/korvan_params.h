// Creation records of the class-based modules: one 16-byte layout shared by
// the signal generator, the modulator and the envelope estimator.
#pragma once

#include <cstdint>

struct sigGen_params_t {
    uint32_t size;         // must be 16
    uint32_t numChannels;  // sum of the range counts
    uint32_t numRanges;
    uint32_t blockLength;  // frames per process call
};

struct modulator_params_t {
    uint32_t size;
    uint32_t numChannels;
    uint32_t numRanges;
    uint32_t blockLength;
};

struct envEst_params_t {
    uint32_t size;
    uint32_t numChannels;
    uint32_t numRanges;
    uint32_t blockLength;
};

// The module's own copy, whichever record it was built from.
struct korvan_params_t {
    uint32_t size;
    uint32_t numChannels;
    uint32_t numRanges;
    uint32_t blockLength;
};

constexpr uint32_t kKorvanParamsSize = 16;

static_assert(sizeof(sigGen_params_t) == kKorvanParamsSize, "creation record layout");
static_assert(sizeof(modulator_params_t) == kKorvanParamsSize, "creation record layout");
static_assert(sizeof(envEst_params_t) == kKorvanParamsSize, "creation record layout");

template <typename Params>
korvan_params_t toKorvanParams(const Params& p)
{
    return korvan_params_t{p.size, p.numChannels, p.numRanges, p.blockLength};
}
