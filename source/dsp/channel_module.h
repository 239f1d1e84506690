// The module channel protocol shared by the generator, the modulator and the
// envelope estimator: engine channel lookup and per-channel dirty/held/active.
#pragma once

#include <cstdint>

#include "dsp/korvan_params.h"
#include "dsp/module_base.h"

class CKorvanChannelModule : public CKorvanModuleBase {
public:
    int32_t activateChannel(uint32_t channel) { return setFlag(active, channel, 1); }
    int32_t deactivateChannel(uint32_t channel) { return setFlag(active, channel, 0); }
    int32_t holdChannel(uint32_t channel) { return setFlag(held, channel, 1); }
    int32_t releaseChannel(uint32_t channel) { return setFlag(held, channel, 0); }

    bool isReady() const { return ready; }
    uint32_t getNumChannels() const { return params.numChannels; }
    uint32_t getBlockLength() const { return params.blockLength; }
    const uint32_t* getChannelIndex() const { return channelIndex; }
    bool isDirty(uint32_t moduleChannel) const { return dirty[moduleChannel] != 0; }
    bool isHeld(uint32_t moduleChannel) const { return held[moduleChannel] != 0; }
    bool isActive(uint32_t moduleChannel) const { return active[moduleChannel] != 0; }

    // Module channel of an engine channel; -1 when the module does not have it.
    int32_t lookup(uint32_t channel, uint32_t* position) const
    {
        return findChannelIndex(channelIndex, params.numChannels, channel, position);
    }

    template <typename Params>
    void adoptParams(const Params& p)
    {
        params = toKorvanParams(p);
    }

protected:
    // Blocks common to the three classes, right after the object block: the
    // base range copy, the own range copy, channelIndex and the three flags.
    template <typename Self>
    static void walkChannels(MemWalker& walker, Self* self, uint32_t numRanges, uint32_t numChannels)
    {
        walkBase(walker, self, numRanges);
        walker.take(self, &CKorvanChannelModule::ownRanges, numRanges, 4);
        walker.take(self, &CKorvanChannelModule::channelIndex, numChannels, 4);
        walker.take(self, &CKorvanChannelModule::dirty, numChannels, 4);
        walker.take(self, &CKorvanChannelModule::held, numChannels, 4);
        walker.take(self, &CKorvanChannelModule::active, numChannels, 4);
    }

    // Base copy, count checks, own copy and channelIndex; -1 before any of the
    // own state changes when the table is not acceptable.
    int32_t acceptRanges(const buffer_range_t* ranges, uint32_t count);
    void markAllDirty();
    // After reset: dirty, not held, active.
    void resetFlags();
    // Whether module channel i should take its requested settings now.
    bool due(uint32_t i) const { return dirty[i] && !held[i]; }
    // The gate of process and processBuffers: -1 for a wrong frame count, 0
    // (nothing to do) until the ranges are accepted, 1 to go on.
    int32_t admit(uint32_t frames) const
    {
        if (frames != params.blockLength)
            return -1;
        return ready ? 1 : 0;
    }
    // What processBuffers returns for an instance none of whose channels is
    // active, which therefore changes nothing: its gate, or -1 for a missing
    // table.
    int32_t idleStatus(uint32_t frames, bool tables) const
    {
        const int32_t gate = admit(frames);
        return gate <= 0 ? gate : (tables ? 0 : -1);
    }
    bool anyActive() const
    {
        for (uint32_t i = 0; i < params.numChannels; ++i)
            if (active[i])
                return true;
        return false;
    }
    // table[i] = the frame's buffer of module channel i; false when the frame
    // lacks one of the module's channels.
    bool gatherChannels(const AudioFrame& frame, float** table) const;

    bool ready = false;
    korvan_params_t params{};
    uint32_t* channelIndex = nullptr;
    buffer_range_t* ownRanges = nullptr;
    uint32_t* dirty = nullptr;
    uint32_t* held = nullptr;
    uint32_t* active = nullptr;

private:
    int32_t setFlag(uint32_t* flags, uint32_t channel, uint32_t value);
};
