// Ring modulation without carrier offset: the channels of the first range are
// multiplied, sample by sample, by those of the second range.
#pragma once

#include <cstdint>

#include "dsp/channel_module.h"
#include "dsp/korvan_params.h"

class CModulator : public CKorvanChannelModule {
public:
    int32_t process(AudioFrame& frame) override;
    int32_t reset() override;
    int32_t setChannelRanges(const buffer_range_t* ranges, uint32_t count) override;
    int32_t setSampleRate(uint32_t rateCode) override;

    // Module channel protocol.
    int32_t copyChannelState(uint32_t channel, const CModulator& from);
    int32_t processBuffers(uint32_t frames, float* const* inputs, float* const* outputs);

    uint32_t getAudioChannels() const { return audioChannels; }
    uint32_t getSecondRangeOffset() const { return secondRangeOffset; }
    float getGain(uint32_t moduleChannel) const { return gains[moduleChannel]; }

    // Memory walk: object, base range copy, own range copy, channelIndex,
    // dirty, held, active, pointer table, levels, gains.
    static CModulator* walk(MemWalker& walker, const modulator_params_t& p);

private:
    int32_t run(uint32_t frames, float* const* inputs, float* const* outputs);

    uint32_t audioChannels = 0;
    uint32_t secondRangeOffset = 0;
    float* gains = nullptr;   // in use; zero after allocation
    int32_t* levels = nullptr; // tenths of a decibel
    float** ptrs = nullptr;
};
