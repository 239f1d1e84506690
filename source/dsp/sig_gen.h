// Multi-channel oscillator: sine, triangle, square, white and pink noise,
// silence. It writes its channels and reads none.
#pragma once

#include <cstdint>

#include "dsp/channel_module.h"
#include "dsp/korvan_params.h"
#include "dsp/korvan_setup.h"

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
    static int32_t processTogether(CSigGen& first, float* const* firstOutputs, CSigGen& second,
                                   float* const* secondOutputs, uint32_t frames);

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

using SigGenSetup = KorvanSetup<CSigGen, sigGen_params_t>;

// A bare generator, without a fader (the saturator embeds one).
extern const module_fxns_t sigGenFxns;
