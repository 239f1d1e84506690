/*
 * Implements CModulator, which multiplies each channel of the first range by the matching channel
 * of the second, scaled by a gain derived from a level in tenths of a decibel. setChannelRanges
 * fixes the pairing, with secondRangeOffset giving the second range's position in channelIndex.
 * Gains are refreshed per channel when due, just before the channel's block. process,
 * processBuffers and productsBeside all share that step.
 */
#include "dsp/modulator.h"

#include <cmath>

#include "dsp/simd_kernels.h"

// The request order fixes each block's position; the count, describe and place walks all follow
// this one sequence.
CModulator* CModulator::walk(MemWalker& walker, const modulator_params_t& p)
{
    CModulator* self = walker.object<CModulator>();
    walkChannels(walker, self, p.numRanges, p.numChannels);
    walker.take(self, &CModulator::ptrs, p.numChannels, 8);
    walker.take(self, &CModulator::levels, p.numChannels, 4);
    walker.take(self, &CModulator::gains, p.numChannels, 4);
    return self;
}

// Levels return to 0 dB, which becomes a gain of 1 only when the channel is next due.
int32_t CModulator::reset()
{
    // The gains are channel state and survive a reset.
    for (uint32_t i = 0; i < params.numChannels; ++i)
        levels[i] = 0;
    resetFlags();
    return 0;
}

int32_t CModulator::setChannelRanges(const buffer_range_t* ranges, uint32_t count)
{
    if (acceptRanges(ranges, count) != 0)
        return -1;
    // channelIndex has changed: whatever was accepted before no longer holds.
    ready = false;
    // Needs exactly two ranges of equal size. For example, {first 0, count 2} and {first 4, count
    // 2} give two audio channels, paired with the channels at channel 4's position.
    if (count != 2 || ranges[1].count != ranges[0].count)
        return -1;
    audioChannels = ranges[0].count;
    uint32_t offset = 0;
    findChannelIndex(channelIndex, params.numChannels, ranges[1].first, &offset);
    secondRangeOffset = offset;
    ready = true;
    return 0;
}

int32_t CModulator::setSampleRate(uint32_t rateCode)
{
    uint32_t rate = 0;
    const int32_t status = rateFromCode(rateCode, &rate);
    // The rate itself is not kept; a valid code only marks every channel due.
    if (status == 0)
        markAllDirty();
    return status;
}

int32_t CModulator::copyChannelState(uint32_t channel, const CModulator& from)
{
    uint32_t i = 0;
    uint32_t j = 0;
    if (lookup(channel, &i) != 0 || from.lookup(channel, &j) != 0)
        return -1;
    gains[i] = from.gains[j];
    // Clearing the flag stops the copied gain from being recomputed from this module's level.
    dirty[i] = 0;
    return 0;
}

void CModulator::takeDueGain(uint32_t i)
{
    if (due(i)) {
        // For example, level 60 gives 10^0.3 ≈ 1.995, which is +6 dB in amplitude.
        gains[i] = std::pow(10.0f, static_cast<float>(levels[i]) * 0.005f);
        dirty[i] = 0;
    }
}

int32_t CModulator::run(uint32_t frames, float* const* inputs, float* const* outputs)
{
    for (uint32_t i = 0; i < audioChannels; ++i) {
        if (!active[i])
            continue;
        takeDueGain(i);
        const float* x = inputs[i];
        const float* m = inputs[i + secondRangeOffset];
        float* y = outputs[i];
        // A channel with any null buffer is left as it is.
        if (!x || !m || !y)
            continue;
        simdKernels().scaledProduct(y, x, m, gains[i], frames);
    }
    return 0;
}

void ModulatorProducts::apply(uint32_t frames) const
{
    for (uint32_t i = 0; i < 2; ++i)
        simdKernels().scaledProduct(io[i], io[i], by[i], gain[i], frames);
}

bool CModulator::productsBeside(uint32_t frames, float* const* buffers, ModulatorProducts& products)
{
    // All checks come before takeDueGain, so a false return leaves the gains and flags unchanged.
    if (admit(frames) <= 0 || !buffers || audioChannels != 2)
        return false;
    for (uint32_t i = 0; i < 2; ++i)
        if (!active[i] || !buffers[i] || !buffers[i + secondRangeOffset])
            return false;
    for (uint32_t i = 0; i < 2; ++i) {
        takeDueGain(i);
        products.io[i] = buffers[i];
        products.by[i] = buffers[i + secondRangeOffset];
        products.gain[i] = gains[i];
    }
    return true;
}

int32_t CModulator::process(AudioFrame& frame)
{
    const int32_t gate = admit(frame.frames);
    if (gate <= 0)
        return gate;
    if (!gatherChannels(frame, ptrs))
        return -1;
    // Runs in place: the gathered pointers serve as both inputs and outputs.
    return run(frame.frames, ptrs, ptrs);
}

int32_t CModulator::processBuffers(uint32_t frames, float* const* inputs, float* const* outputs)
{
    const int32_t gate = admit(frames);
    if (gate <= 0)
        return gate;
    if (!inputs || !outputs)
        return -1;
    return run(frames, inputs, outputs);
}
