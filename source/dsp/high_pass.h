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

// Every channel; applied at the next block.
int32_t highPass_setCutoff(void* handle, float hz);
