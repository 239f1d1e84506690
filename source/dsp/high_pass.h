// The highPass module kind: a second-order Butterworth high-pass per channel.
// Operations take the module handle (void*, the highPass_t record in the
// first memory block); statuses are 0 on success and -1 on failure.
#pragma once

#include <cstdint>

#include "dsp/module_types.h"

struct highPass_config_t {
    uint32_t size;  // 16
    uint32_t numChannels;
    uint32_t numRanges;
    uint32_t blockLength;
};

struct HpSection {
    float g;
    float c1;
    float c2;
    float s1;  // state
    float s3;  // state
};

// One section's recursion with its state in locals, for loops that run other
// work beside the filter. The steps keep their order and rounding.
struct HpRecursion {
    float c1;
    float c2;
    float c2m1;
    float s1;
    float s3;

    explicit HpRecursion(const HpSection& s) : c1(s.c1), c2(s.c2), c2m1(s.c2 - 1.0f), s1(s.s1), s3(s.s3) {}

    float step(float in)
    {
        const float v = in - s1;
        const float s3n = c2m1 * s3 - c2 * v;
        const float y = (s3n - s3) * -0.5f;
        const float b = (s3 - ((in + v) + s3n)) + s1;
        s1 = s1 - c1 * b;
        s3 = s3n;
        return y;
    }

    void store(HpSection& s) const
    {
        s.s1 = s1;
        s.s3 = s3;
    }
};

struct hpBank {
    uint32_t count;
    HpSection* sections;
};

// Cut-off normalised to the sample rate (cycles per sample).
struct hpCutoff_t {
    int32_t dirty;
    float cutoff;
};

struct highPass_t {
    int32_t ready;
    uint32_t numChannels;
    uint32_t blockLength;
    uint32_t sampleRate;
    uint32_t numRanges;
    uint32_t* channelIndex;
    float invRate;
    float** channelPtrs;
    buffer_range_t* ranges;
    hpCutoff_t* cutoffs;
    hpBank* bank;
};

// Coefficients for cut-off f (cycles per sample) on the listed sections.
int32_t hpBank_setCoefficients(hpBank* bank, float f, const uint32_t* sections, uint32_t count);
void hpBank_clear(hpBank* bank);

extern const module_fxns_t highPass_fxns;

int32_t highPass_numAlloc();
int32_t highPass_alloc(const void* config, mem_rec_t* records);
int32_t highPass_init(void* handle, mem_rec_t* records, const void* config);
int32_t highPass_process(void* handle, AudioFrame* frame);
int32_t highPass_reset(void* handle);
int32_t highPass_setChannelRanges(void* handle, const buffer_range_t* ranges, uint32_t count);
int32_t highPass_setSampleRate(void* handle, uint32_t rateCode);
int32_t highPass_setEnabled(void* handle, int32_t flag);

// The block start of process: due coefficient updates, then the channel
// pointers for the frame (false for a channel the frame lacks); *status is
// the updates' status.
bool highPass_beginBlock(highPass_t* hp, const AudioFrame* frame, int32_t* status);

// For a pass shared with the stage before: whether the high-pass filters
// exactly the two buffers, in that order, of frame; then each channel's
// recursion in locals, and its state back.
bool highPass_filtersPair(const highPass_t* hp, const AudioFrame* frame, float* const* buffers);
HpRecursion highPass_recursion(const highPass_t* hp, uint32_t channel);
void highPass_keep(highPass_t* hp, uint32_t channel, const HpRecursion& recursion);

// Every channel; applied at the next block.
int32_t highPass_setCutoff(void* handle, float hz);
