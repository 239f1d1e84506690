// The saturator module kind: a waveshaper with fourteen shapes, its drive in
// decibels slewed per block, shape changes crossfaded over 8 blocks, an input
// level tracker and an embedded signal generator that some shapes use.
// Operations take the module handle (void*, the saturator_t record in the
// first memory block); statuses are 0 on success and -1 on failure.
#pragma once

#include <cstdint>

#include "dsp/module_types.h"
#include "dsp/sample_math.h"

class CSigGen;

struct saturator_config_t {
    uint32_t size;  // 24
    uint32_t numChannels;
    uint32_t numRanges;
    uint32_t blockLength;
    float minDriveDb;
    float maxDriveDb;
};

enum class SatShape : int32_t {
    ArcTan = 0,
    ExpSoft = 1,
    GaussSoft = 2,
    HardClip = 3,
    Bump = 4,
    SineFold = 5,
    WarpIn = 6,
    WarpOut = 7,
    AmSine = 8,
    AmSquare = 9,
    VibratoSine = 10,
    VibratoSquare = 11,
    Crush = 12,
    Bypass = 13,
};

constexpr int32_t kSatShapeCount = 14;

// Per channel; the latched copies are taken at the next block start.
struct SatChannel {
    float driveTarget;  // linear gain
    float driveTargetLatched;
    float slope;  // shape map of the current shape
    float slopeLatched;
    float offset;
    float offsetLatched;
    float oldSlope;  // shape map of the previous shape
    float oldSlopeLatched;
    float oldOffset;
    float oldOffsetLatched;
    float drive;  // slewed, linear gain
    float fade;   // crossfade position 0..1
    int32_t pending;
    int32_t retune;
    int32_t shape;
    int32_t shapeLatched;
    int32_t oldShape;
    int32_t oldShapeLatched;
    int32_t fadeRequest;
    int32_t fadeLatched;
    int32_t sounded;  // a block has been shaped since reset
};

struct saturator_t {
    int32_t ready;
    uint32_t numChannels;
    uint32_t blockLength;
    uint32_t sampleRate;
    uint32_t numRanges;
    uint32_t* channelIndex;
    float invN;
    float slewUp;    // +0.5 dB
    float slewDown;  // -0.5 dB
    float fadeStep;
    float* shaperA;
    float* shaperB;
    float oscSlope;  // drive -> oscillator frequency
    float oscOffset;
    float** history;  // previous block's input, per channel
    float* levels;
    float levelKeep;
    float minGain;
    float maxGain;
    AudioFrame oscFrame;  // the oscillator buffers
    buffer_range_t* ranges;
    SatChannel* channels;
    CSigGen* gen;
};

extern const module_fxns_t saturator_fxns;

int32_t saturator_numAlloc();
int32_t saturator_alloc(const void* config, mem_rec_t* records);
int32_t saturator_init(void* handle, mem_rec_t* records, const void* config);
int32_t saturator_process(void* handle, AudioFrame* frame);
int32_t saturator_reset(void* handle);
int32_t saturator_setChannelRanges(void* handle, const buffer_range_t* ranges, uint32_t count);
int32_t saturator_setSampleRate(void* handle, uint32_t rateCode);
int32_t saturator_setEnabled(void* handle, int32_t flag);

// A channel's pointwise hard clip as one sample's step: the input is kept as
// history and summed into the level.
struct SatClipStep {
    float* history;
    float p;
    float sum;

    SAMPLE_INLINE float at(uint32_t k, float in)
    {
        sum = addMagnitude(sum, in);
        history[k] = in;
        return hardClip(p, in);
    }
};

struct SigGenSinePair;

// process in parts, for a caller that shapes the samples beside a following
// stage. admit: 1 when the block runs, 0 while not ready (nothing to do), -1
// for a frame it cannot take. beginBlock: every channel's block start
// (latches, drive slew, oscillator retune), the retunes' status. Then either
// finishBlock, or, where clipSteps gives two distinct channels' buffers and
// steps, the caller runs the steps over the block and settles each channel
// with its step's sum; the oscillator's next block is then the caller's too:
// oscillatorPair gives its sine pair for the caller's loop, or makes the
// block itself (false, *status its status).
int32_t saturator_admit(const saturator_t* sat, const AudioFrame* frame);
int32_t saturator_beginBlock(saturator_t* sat);
int32_t saturator_finishBlock(saturator_t* sat, AudioFrame* frame);
bool saturator_clipSteps(const saturator_t* sat, const AudioFrame* frame, float** buffers, SatClipStep* steps);
bool saturator_oscillatorPair(saturator_t* sat, int32_t* status, SigGenSinePair* pair);
void saturator_settleChannel(saturator_t* sat, uint32_t channel, float magnitudeSum);

// Tenths of a decibel, 0..480.
int32_t saturator_setDrive(void* handle, uint32_t tenths);
int32_t saturator_setChannelDrive(void* handle, uint32_t channel, uint32_t tenths);
// 0..13; crossfades from the current shape.
int32_t saturator_setShape(void* handle, int32_t shape);
// The shape parameter map: p = slope x drive + offset.
int32_t saturator_shapeRange(const void* handle, int32_t shape, float* slope, float* offset);
