// Ring modulation without carrier offset: the channels of the first range are
// multiplied, sample by sample, by those of the second range.
#pragma once

#include <cstdint>

#include "dsp/channel_module.h"
#include "dsp/korvan_params.h"

// The products of two channels that a caller forms in its own loop:
// out[i][k] = (gain[i] x in[i][k]) x by[i][k], with out the input.
struct ModulatorProducts {
    float* io[2];
    const float* by[2];
    float gain[2];

    // The products over a block, as run forms them.
    void apply(uint32_t frames) const;
};

class CModulator : public CKorvanChannelModule {
public:
    int32_t process(AudioFrame& frame) override;
    int32_t reset() override;
    int32_t setChannelRanges(const buffer_range_t* ranges, uint32_t count) override;
    int32_t setSampleRate(uint32_t rateCode) override;

    // Module channel protocol.
    int32_t copyChannelState(uint32_t channel, const CModulator& from);
    int32_t processBuffers(uint32_t frames, float* const* inputs, float* const* outputs);
    // processBuffers in place on buffers up to the products, which are left
    // to the caller: true when both channels would multiply (their gains
    // brought up to date first, as processBuffers does); false, with nothing
    // changed, when processBuffers must run instead.
    bool productsBeside(uint32_t frames, float* const* buffers, ModulatorProducts& products);

    uint32_t getAudioChannels() const { return audioChannels; }
    uint32_t getSecondRangeOffset() const { return secondRangeOffset; }
    float getGain(uint32_t moduleChannel) const { return gains[moduleChannel]; }

    // Memory walk: object, base range copy, own range copy, channelIndex,
    // dirty, held, active, pointer table, levels, gains.
    static CModulator* walk(MemWalker& walker, const modulator_params_t& p);

private:
    int32_t run(uint32_t frames, float* const* inputs, float* const* outputs);
    // A level set since the channel's last block takes effect.
    void takeDueGain(uint32_t i);

    uint32_t audioChannels = 0;
    uint32_t secondRangeOffset = 0;
    float* gains = nullptr;   // in use; zero after allocation
    int32_t* levels = nullptr; // tenths of a decibel
    float** ptrs = nullptr;
};
