// Envelope estimator: the power of each channel (mean of squares), smoothed,
// optionally decimated and shaped by an attack/release law, written back in
// place of the audio.
#pragma once

#include <cmath>
#include <cstdint>

#include "dsp/channel_module.h"
#include "dsp/korvan_params.h"
#include "dsp/sine_lanes.h"

// Requested by the setters, applied at a block start.
struct EnvEstSettings {
    float attackMs;
    float releaseMs;
    float smoothMs;
    float levelMs;
    int32_t detector;   // law 0..4
    int32_t decimation; // exponent e, factor 2^e
};

struct EnvEstDecimation {
    uint32_t count;  // envelope values per block
    uint32_t factor; // samples per envelope value
    float invCount;
    float invFactor;
    float decimatedRate; // Hz
};

struct EnvEstDetector {
    float attackCoef;
    float releaseCoef;
    float envelope;
    float levelCoef;
    float levelKeep;
    float level;
    float smoothCoef;
    float smoothKeep;
    float smoothed;
};

static_assert(sizeof(EnvEstSettings) == 24, "EnvEstSettings layout");
static_assert(sizeof(EnvEstDecimation) == 20, "EnvEstDecimation layout");
static_assert(sizeof(EnvEstDetector) == 36, "EnvEstDetector layout");

template <int C>
struct EnvEstLanes;

// A fader's crossfade of the two instances' outputs whose positions form a
// line of exact steps: r[k] = min(start + k x inc, 1), the output
// (1 - r) x outgoing + r x current.
struct EnvCrossfade {
    float start;
    float inc;
    bool halfIsCurrent; // which instance of a pair run beside the other
};

class CEnvEst : public CKorvanChannelModule {
public:
    int32_t process(AudioFrame& frame) override;
    int32_t reset() override;
    int32_t setChannelRanges(const buffer_range_t* ranges, uint32_t count) override;
    int32_t setSampleRate(uint32_t rateCode) override;

    // Module channel protocol.
    int32_t copyChannelState(uint32_t channel, const CEnvEst& from);
    int32_t processBuffers(uint32_t frames, float* const* inputs, float* const* outputs,
                           SineLanes* sines = nullptr);
    // The two instances of a crossfade in one pass where their laws allow,
    // with the results of outgoing.processBuffers(frames, buffers,
    // outgoingOutputs) followed by current.processBuffers(frames, buffers,
    // buffers).
    // With sines, their lanes make the block's samples inside the loops
    // (the ones left when the loops end are the caller's to make). With mix,
    // where the pass runs the two instances beside each other it also forms
    // the crossfade into buffers, and sets *mixed (outgoingOutputs then
    // holds nothing of use).
    static int32_t processBeside(CEnvEst& outgoing, float* const* outgoingOutputs, CEnvEst& current,
                                 float* const* buffers, uint32_t frames, SineLanes* sines = nullptr,
                                 const EnvCrossfade* mix = nullptr, bool* mixed = nullptr);

    // Every channel; -1 for a negative time or an out-of-range law/exponent.
    int32_t setAttack(float ms);
    int32_t setRelease(float ms);
    int32_t setSmoothing(float ms);
    int32_t setLevelTime(float ms);
    int32_t setDetector(int32_t law);       // 0..4
    int32_t setDecimation(int32_t exponent); // 0..8; 8 keeps the previous decimation
    // Samples the envelope takes, once the input stops, to fall from a power
    // of at most fromPower to below floor with the latest requested settings.
    uint32_t releaseSamples(float fromPower, float floor) const;
    // Channel 0's requested value; -1 when the channels disagree.
    int32_t getAttack(float* ms) const;
    int32_t getRelease(float* ms) const;

    const EnvEstSettings& getRequested(uint32_t moduleChannel) const { return requested[moduleChannel]; }
    const EnvEstSettings& getApplied(uint32_t moduleChannel) const { return applied[moduleChannel]; }
    const EnvEstDecimation& getDecimation(uint32_t moduleChannel) const { return decimation[moduleChannel]; }
    const EnvEstDetector& getDetector(uint32_t moduleChannel) const { return detector[moduleChannel]; }
    // For tests: start a channel's detector from a given state.
    EnvEstDetector& detectorState(uint32_t moduleChannel) { return detector[moduleChannel]; }
    uint32_t getSampleRate() const { return sampleRate; }
    float getGateThreshold() const { return gateThreshold; }

    // Memory walk: object, base range copy, own range table, channelIndex,
    // dirty, held, active, scratch, input and output pointer tables, applied
    // and requested settings, decimation, detector.
    static CEnvEst* walk(MemWalker& walker, const envEst_params_t& p);

    template <typename Params>
    void adoptParams(const Params& p)
    {
        CKorvanChannelModule::adoptParams(p);
        gateThreshold = std::pow(10.0f, -6.0f);
        for (uint32_t r = 0; r < params.numRanges; ++r)
            ownRanges[r] = buffer_range_t{0, 0};
    }

private:
    int32_t run(uint32_t frames, float* const* inputs, float* const* outputs, SineLanes* sines);
    // Active channels whose settings are due take them.
    void applyDue();
    void applySettings(uint32_t i);
    // Whether run would take both channels as one pair of kernel<2>.
    bool runsAsPair(float* const* inputs, float* const* outputs) const;
    // kernel<2> of full (law 0, no decimation) and of half (law 1, decimation
    // by two) interleaved; false, and nothing done, where the level keeps
    // them apart.
    static bool runBeside(CEnvEst& full, float* const* fullIn, float* const* fullOut, CEnvEst& half,
                          float* const* halfIn, float* const* halfOut, uint32_t frames, SineLanes* sines,
                          const EnvCrossfade* mix);
    template <bool WithSines>
    __attribute__((always_inline)) static inline void besidePasses(CEnvEst& full, EnvEstLanes<2>& a, CEnvEst& half, EnvEstLanes<2>& b, uint32_t frames,
                             SineLanes* sines, const EnvCrossfade* mix);
    // besidePasses compiled for each level.
    using BesideFn = void (*)(CEnvEst&, EnvEstLanes<2>&, CEnvEst&, EnvEstLanes<2>&, uint32_t, SineLanes*,
                              const EnvCrossfade*);
    static void besideSse2(CEnvEst& full, EnvEstLanes<2>& a, CEnvEst& half, EnvEstLanes<2>& b, uint32_t frames,
                           SineLanes* sines, const EnvCrossfade* mix);
    __attribute__((target("avx2"))) static void besideAvx2(CEnvEst& full, EnvEstLanes<2>& a, CEnvEst& half,
                                                          EnvEstLanes<2>& b, uint32_t frames, SineLanes* sines,
                                                          const EnvCrossfade* mix);
    __attribute__((target("avx2,avx512f,avx512vl"))) static void besideAvx512(CEnvEst& full, EnvEstLanes<2>& a,
                                                                            CEnvEst& half, EnvEstLanes<2>& b,
                                                                            uint32_t frames, SineLanes* sines,
                                                                            const EnvCrossfade* mix);
    void setupDecimation(uint32_t i);
    // One block of C channels at once (the recursions of two channels
    // overlap); the channels share their law and decimation.
    template <int C>
    void kernel(const uint32_t* moduleChannels, const float* const* inputs, float* const* outputs,
                SineLanes* sines);
    template <int C>
    void loadLanes(EnvEstLanes<C>& l, const uint32_t* moduleChannels, const float* const* inputs,
                   float* const* outputs) const;
    // After the smoother pass: the smoothed power flushed and the block level.
    template <int C>
    void settleLanes(const EnvEstLanes<C>& l, const uint32_t* moduleChannels, float* level);
    // Each of the count values spread over factor samples.
    template <int C>
    void holdValues(float* const* y, uint32_t count, uint32_t factor);
    bool pairable(uint32_t i, uint32_t j) const;
    int32_t setTime(float EnvEstSettings::*field, float ms);
    int32_t getAgreed(float EnvEstSettings::*field, float* ms) const;

    uint32_t sampleRate = 44100;
    float gateThreshold = 0.0f;
    float* scratch = nullptr; // the values the hold spreads
    float** inPtrs = nullptr;
    float** outPtrs = nullptr;
    EnvEstSettings* applied = nullptr;
    EnvEstSettings* requested = nullptr;
    EnvEstDecimation* decimation = nullptr;
    EnvEstDetector* detector = nullptr;
};
