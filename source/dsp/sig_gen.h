// Multi-channel oscillator: sine, triangle, square, white and pink noise,
// silence. It writes its channels and reads none.
#pragma once

#include <cstdint>

#include "dsp/channel_module.h"
#include "dsp/korvan_params.h"
#include "dsp/korvan_setup.h"
#include "dsp/sine_lanes.h"

enum SigGenWaveform : int32_t {
    Sine = 0,
    Triangle = 1,
    Square = 2,
    WhiteNoise = 3,
    PinkNoise = 4,
    Silence = 5,
};

// What the setters write, per module channel.
struct SigGenSettings {
    int32_t restart;
    float frequency; // Hz
    float duty;      // 0..1
    float gain;      // linear
    int32_t waveform;
};

struct SigGenSegment {
    bool active;
    int32_t length;    // samples
    int32_t remaining; // samples
    float step;        // in use
    float slope;       // step for the next start
    float end;         // value at the end
};

struct SigGenSquareState {
    bool active;
    int32_t length;
    int32_t remaining;
    float value;
};

// Everything processing evolves or uses, per module channel.
struct SigGenOscState {
    int32_t waveform;
    float gain; // includes the noise factor
    float sineCoef;
    float sineOlder;
    float sineNewer;
    float pink[7];
    int32_t seed;
    SigGenSegment segA; // rising to its end value
    SigGenSegment segB; // falling to its end value
    float sign;
    float value;
    float squareAmplitude;
    SigGenSquareState square1;
    SigGenSquareState square2;
};

// Two sine channels whose block a caller's loop makes (sinePair).
struct SigGenSinePair {
    SigGenOscState* first;
    SigGenOscState* second;
    float* firstOut;
    float* secondOut;
    uint32_t frames;
};

// The sine channels a block leaves to generate, with their buffers.
struct SigGenSineJobs {
    static constexpr uint32_t kMaxJobs = 8;
    SigGenOscState* states[kMaxJobs] = {};
    float* outs[kMaxJobs] = {};
    uint32_t count = 0;

    // All of them over the block; none are left.
    void generate(uint32_t frames);
    // Two to four of them into lanes (false, and nothing taken, otherwise),
    // and the lanes' states back once the lanes have made the block.
    bool toLanes(SineLanes& lanes) const;
    void fromLanes(const SineLanes& lanes);
};

class CSigGen : public CKorvanChannelModule {
public:
    int32_t process(AudioFrame& frame) override;
    int32_t reset() override;
    int32_t setChannelRanges(const buffer_range_t* ranges, uint32_t count) override;
    int32_t setSampleRate(uint32_t rateCode) override;

    // Module channel protocol.
    int32_t copyChannelState(uint32_t channel, const CSigGen& from);
    // The input table is ignored.
    int32_t processBuffers(uint32_t frames, float* const* inputs, float* const* outputs);
    // Both instances' processBuffers, their recursions side by side; the
    // first failing status.
    static int32_t processBeside(CSigGen& first, float* const* firstOutputs, CSigGen& second,
                                 float* const* secondOutputs, uint32_t frames);
    // processBeside but for its sine channels, which are left in jobs.
    static int32_t prepareBeside(CSigGen& first, float* const* firstOutputs, CSigGen& second,
                                 float* const* secondOutputs, uint32_t frames, SigGenSineJobs& jobs);

    // process() but for the loop of a sine pair, which a caller runs with
    // its own per-sample work beside (sinePair), so that the recursions
    // overlap: true with the pair, false when the frame is not exactly two
    // active sine channels on separate buffers and has been processed
    // otherwise. status as process.
    bool pairBeside(AudioFrame& frame, int32_t& status, SigGenSinePair& pair);

    // Setters record values; they take effect at the channel's next block.
    int32_t setFrequency(float hz);
    int32_t setChannelFrequency(uint32_t channel, float hz);
    // Channel 0's frequency; -1 when the channels disagree.
    int32_t getFrequency(float* hz) const;
    // Tenths of a decibel, -480..480.
    int32_t setLevel(int32_t tenthsDb);
    // Percent; above 100 is stored and reported with -1.
    int32_t setDuty(uint32_t percent);
    // Restarts the oscillator; codes above 5 give silence.
    int32_t setWaveform(int32_t waveform);

    const SigGenSettings& getSettings(uint32_t moduleChannel) const { return settings[moduleChannel]; }
    const SigGenOscState& getOscState(uint32_t moduleChannel) const { return osc[moduleChannel]; }
    float getSampleRate() const { return sampleRate; }

    // Memory walk: object, base range copy, own range copy, channelIndex,
    // dirty, held, active, output pointer table, settings, oscillator states.
    static CSigGen* walk(MemWalker& walker, const sigGen_params_t& p);
    static CSigGen* walkTop(MemWalker& walker, const sigGen_params_t& p);
    int32_t finishInit(const sigGen_params_t&) { return reset(); }

private:
    int32_t run(uint32_t frames, float* const* outputs);
    // Appends this instance's generating channels to the sines or the
    // others; false when a buffer would be written twice or room runs out.
    bool collectJobs(float* const* outputs, SigGenSineJobs& jobs, SigGenOscState** others, float** otherOuts,
                     uint32_t& otherCount);
    int32_t applyUpdates();
    void generateAll(uint32_t frames, float* const* outputs);
    static void generate(SigGenOscState& s, float* out, uint32_t frames);
    void restartOsc(SigGenOscState& s);
    int32_t updateOsc(SigGenOscState& s, const SigGenSettings& set);

    float sampleRate = 44100.0f;
    float sampleRateInv = 1.0f / 44100.0f;
    SigGenOscState* osc = nullptr;
    SigGenSettings* settings = nullptr;
    float** outPtrs = nullptr;
};

// A channel's sine recursion in locals, and its state back.
inline SineRecursion<float> sineOf(const SigGenOscState& s)
{
    return SineRecursion<float>{s.sineCoef, s.gain, s.sineOlder, s.sineNewer};
}

inline void keepSine(const SineRecursion<float>& r, SigGenOscState& s)
{
    s.sineOlder = r.older;
    s.sineNewer = r.newer;
}

// Two sine channels side by side, so that their recursions overlap, with
// beside(k) after sample k.
template <typename Beside>
inline __attribute__((always_inline)) void sinePair(SigGenOscState& s0, SigGenOscState& s1, float* out0, float* out1,
                                                     uint32_t n, Beside&& beside)
{
    SineRecursion<float> r0 = sineOf(s0);
    SineRecursion<float> r1 = sineOf(s1);
    for (uint32_t k = 0; k < n; ++k) {
        out0[k] = r0.next();
        out1[k] = r1.next();
        beside(k);
    }
    keepSine(r0, s0);
    keepSine(r1, s1);
}

using SigGenSetup = KorvanSetup<CSigGen, sigGen_params_t>;

// A bare generator, without a fader (the saturator embeds one).
extern const module_fxns_t sigGenFxns;
