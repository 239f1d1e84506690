// Crossfading wrapper: two instances of a module, current and outgoing; a
// settings change fades from the old sound to the new one, per channel.
#pragma once

#include <cmath>
#include <cstdint>
#include <type_traits>

#include "dsp/korvan_setup.h"
#include "dsp/module_base.h"
#include "dsp/simd_kernels.h"

struct FadeState {
    int32_t pending;   // a crossfade has been requested
    int32_t fading;    // a crossfade runs
    int32_t retrigger; // a request arrived while fading
    float position;    // 0..1
    float increment;   // 1 / fade length
};
static_assert(sizeof(FadeState) == 20, "FadeState layout");

// A module whose two instances can share one pass over the block (over
// the same input, where the module reads any).
template <typename Module, typename = void>
struct RunsBeside : std::false_type {};
template <typename Module>
struct RunsBeside<Module, std::void_t<decltype(&Module::processBeside)>> : std::true_type {};

template <typename Module, typename Params>
class CFader : public CKorvanModuleBase {
public:
    using Setup = KorvanSetup<CFader, Params>;
    static constexpr module_fxns_t moduleFxns = {&Setup::table, &korvanRunFxns};

    int32_t process(AudioFrame& frame) override;
    int32_t reset() override;

    // process in parts, for a pass shared with a neighbour: beginBlock
    // (false when process ends there, with status as its result); then the
    // caller runs outgoing from io() into scratch() and current in place on
    // io(), outgoing first; then endBlock mixes the fades.
    bool beginBlock(AudioFrame& frame, int32_t& status);
    void endBlock();
    // Whether every channel fades alike over the block begun: its start and
    // increment.
    bool fadesAlike(float& start, float& inc) const;
    // And on a line of exact steps.
    bool fadesOnALine(float& start, float& inc) const;
    // endBlock for a block whose crossfade the caller formed, the position
    // then unclamped at end.
    void endBlockMixed(float end);
    Module& outgoingInstance() { return *outgoing; }
    Module& currentInstance() { return *current; }
    float* const* scratch() const { return scratchTable(); }
    float* const* io() const { return ioBuffers; }
    int32_t setChannelRanges(const buffer_range_t* ranges, uint32_t count) override;
    int32_t setSampleRate(uint32_t rateCode) override;

    // 0 samples is refused with -1.
    int32_t setFadeLength(uint32_t samples);
    // Holds current until commitChange's fade starts.
    int32_t beginChange();
    int32_t commitChange();
    // The instance that receives setting changes.
    Module* getModule() { return current; }
    const Module* getModule() const { return current; }
    const Module* getOutgoing() const { return outgoing; }

    const Params& getParams() const { return params; }
    const FadeState& getFadeState(uint32_t faderChannel) const { return fades[faderChannel]; }
    const uint32_t* getChannelMap() const { return channelMap; }

    // Memory walk: object, base range copy, current's walk, outgoing's walk,
    // scratch block, ioBuffers, fade states, channelMap.
    static CFader* walk(MemWalker& walker, const Params& p)
    {
        CFader* self = walker.object<CFader>();
        walkBase(walker, self, p.numRanges);
        Module* cur = walker.nest<Module>(p);
        Module* out = walker.nest<Module>(p);
        if (self) {
            self->current = cur;
            self->outgoing = out;
        }
        // Two floats per channel for the pointer table, 16 for the alignment gap.
        walker.take(self, &CFader::scratchBlock, p.numChannels * (p.blockLength + 2) + 16, 4);
        walker.take(self, &CFader::ioBuffers, p.numChannels, 8);
        walker.take(self, &CFader::fades, p.numChannels, 4);
        walker.take(self, &CFader::channelMap, p.numChannels, 4);
        return self;
    }
    static CFader* walkTop(MemWalker& walker, const Params& p) { return walk(walker, p); }
    int32_t finishInit(const Params& p)
    {
        params = p;
        layoutChannelBuffers(scratchBlock, params.numChannels, params.blockLength, 16);
        return reset();
    }

private:
    static constexpr uint32_t kRampChunk = 64;

    // The positions of len samples from u on, each step clamped at 1; the
    // unclamped sum that follows. Once the sum passes 1 it stays above, so
    // clamping each position afterwards gives the clamped recursion's values.
    static float rampPositions(float u, float inc, float* ramp, uint32_t len)
    {
        if (exactSteps(u, inc, len)) {
            // No step rounds: the k-th sum is u + k x inc, without the chain.
            for (uint32_t k = 0; k < len; ++k) {
                const float v = u + static_cast<float>(k) * inc;
                ramp[k] = v > 1.0f ? 1.0f : v;
            }
            return u + static_cast<float>(len) * inc;
        }
        for (uint32_t k = 0; k < len; ++k) {
            ramp[k] = u > 1.0f ? 1.0f : u;
            u = u + inc;
        }
        return u;
    }
    // Whether every sum u + inc + inc ... (len steps) is exact: inc a power
    // of two and u a whole multiple of it, the multiples staying within the
    // 24 bits of a float (1024, 128 or any power-of-two fade length).
    static bool exactSteps(float u, float inc, uint32_t len)
    {
        int exponent = 0;
        if (!(inc > 0.0f) || !(u >= 0.0f) || std::frexp(inc, &exponent) != 0.5f)
            return false;
        const float steps = u / inc; // exact: inc is a power of two
        return steps == std::floor(steps) && steps <= 16777216.0f - static_cast<float>(len);
    }
    // The end of a faded block on fader channel i, the position's sum u
    // after it, clamped here.
    void finishBlock(uint32_t i, float u)
    {
        const float c = u > 1.0f ? 1.0f : u;
        FadeState& f = fades[i];
        const uint32_t b = channelMap[i];
        current->holdChannel(b);
        f.position = c;
        if (c >= 1.0f) {
            f.fading = 0;
            outgoing->deactivateChannel(b);
            current->releaseChannel(b);
            if (f.retrigger)
                f.pending = 1;
        }
    }

    float* const* scratchTable() const { return reinterpret_cast<float* const*>(scratchBlock); }

    Params params{};
    uint32_t* channelMap = nullptr;
    FadeState* fades = nullptr;
    float* scratchBlock = nullptr;
    float** ioBuffers = nullptr;
    Module* current = nullptr;
    Module* outgoing = nullptr;
    bool mapped = false; // channelMap holds accepted ranges
};

template <typename Module, typename Params>
bool CFader<Module, Params>::beginBlock(AudioFrame& frame, int32_t& status)
{
    status = 0;
    const uint32_t n = params.blockLength;
    const uint32_t count = params.numChannels;
    if (frame.frames != n || !mapped)
        return false;
    status = -1;
    if (!frame.channels)
        return false;
    for (uint32_t i = 0; i < count; ++i)
        if (channelMap[i] >= frame.channelCount)
            return false;
    status = 0;

    for (uint32_t i = 0; i < count; ++i) {
        FadeState& f = fades[i];
        if (!f.pending)
            continue;
        if (f.fading) {
            f.retrigger = 1;
        } else {
            // outgoing replays the state current had before its new settings.
            const uint32_t b = channelMap[i];
            outgoing->copyChannelState(b, *current);
            outgoing->activateChannel(b);
            current->releaseChannel(b);
            f.fading = 1;
            f.retrigger = 0;
            f.position = 0.0f;
        }
        f.pending = 0;
    }

    for (uint32_t i = 0; i < count; ++i)
        ioBuffers[i] = frame.channels[channelMap[i]];
    return true;
}

template <typename Module, typename Params>
int32_t CFader<Module, Params>::process(AudioFrame& frame)
{
    int32_t status = 0;
    if (!beginBlock(frame, status))
        return status;

    // outgoing first, so that it still reads the unprocessed input.
    const uint32_t n = params.blockLength;
    float* const* scratch = scratchTable();
    if constexpr (RunsBeside<Module>::value) {
        Module::processBeside(*outgoing, scratch, *current, ioBuffers, n);
    } else {
        outgoing->processBuffers(n, ioBuffers, scratch);
        current->processBuffers(n, ioBuffers, ioBuffers);
    }
    endBlock();
    return 0;
}

template <typename Module, typename Params>
void CFader<Module, Params>::endBlock()
{
    const uint32_t n = params.blockLength;
    const uint32_t count = params.numChannels;
    float* const* scratch = scratchTable();
    // The positions depend on nothing but the start and the increment:
    // channels that fade alike (the first 64 are looked for) share one run.
    const SimdKernels& kernels = simdKernels();
    float ramp[kRampChunk];
    uint64_t faded = 0;
    for (uint32_t i = 0; i < count; ++i) {
        if (!fades[i].fading || (i < 64 && ((faded >> i) & 1u)))
            continue;
        const float start = fades[i].position;
        const float inc = fades[i].increment;
        auto alike = [&](uint32_t j) {
            return j == i
                   || (j < 64 && fades[j].fading && fades[j].position == start && fades[j].increment == inc);
        };
        float u = start;
        if (exactSteps(start, inc, n)) {
            // The positions are a line the kernel forms as it goes.
            for (uint32_t j = i; j < count; ++j)
                if (alike(j))
                    kernels.crossfadeLine(ioBuffers[j], scratch[j], start, inc, n);
            u = start + static_cast<float>(n) * inc;
        } else {
            for (uint32_t k0 = 0; k0 < n; k0 += kRampChunk) {
                const uint32_t len = n - k0 < kRampChunk ? n - k0 : kRampChunk;
                u = rampPositions(u, inc, ramp, len);
                for (uint32_t j = i; j < count; ++j)
                    if (alike(j))
                        kernels.crossfade(ioBuffers[j] + k0, scratch[j] + k0, ramp, len);
            }
        }
        for (uint32_t j = i; j < count; ++j) {
            if (!alike(j))
                continue;
            if (j < 64)
                faded |= uint64_t{1} << j;
            finishBlock(j, u);
        }
    }
}

template <typename Module, typename Params>
bool CFader<Module, Params>::fadesAlike(float& start, float& inc) const
{
    const uint32_t count = params.numChannels;
    if (count == 0 || !fades[0].fading)
        return false;
    start = fades[0].position;
    inc = fades[0].increment;
    for (uint32_t i = 1; i < count; ++i)
        if (!fades[i].fading || fades[i].position != start || fades[i].increment != inc)
            return false;
    return true;
}

template <typename Module, typename Params>
bool CFader<Module, Params>::fadesOnALine(float& start, float& inc) const
{
    return fadesAlike(start, inc) && exactSteps(start, inc, params.blockLength);
}

template <typename Module, typename Params>
void CFader<Module, Params>::endBlockMixed(float end)
{
    for (uint32_t i = 0; i < params.numChannels; ++i)
        finishBlock(i, end);
}

template <typename Module, typename Params>
int32_t CFader<Module, Params>::reset()
{
    const float increment = 1.0f / (static_cast<float>(params.blockLength) * 8.0f);
    for (uint32_t i = 0; i < params.numChannels; ++i) {
        FadeState& f = fades[i];
        f.pending = 1;
        f.fading = 0;
        f.retrigger = 0;
        f.position = 0.0f;
        f.increment = increment;
    }
    const int32_t status = current->reset();
    if (status != 0)
        return status;
    return outgoing->reset();
}

template <typename Module, typename Params>
int32_t CFader<Module, Params>::setChannelRanges(const buffer_range_t* ranges, uint32_t count)
{
    if (count == 0)
        return -1;
    if (CKorvanModuleBase::setChannelRanges(ranges, count) != 0)
        return -1;
    const int32_t first = current->setChannelRanges(ranges, count);
    const int32_t second = outgoing->setChannelRanges(ranges, count);
    if (first != 0)
        return first;
    if (second != 0)
        return second;
    const uint32_t* index = current->getChannelIndex();
    for (uint32_t i = 0; i < params.numChannels; ++i)
        channelMap[i] = index[i];
    mapped = true;
    return 0;
}

template <typename Module, typename Params>
int32_t CFader<Module, Params>::setSampleRate(uint32_t rateCode)
{
    CKorvanModuleBase::setSampleRate(rateCode);
    const int32_t first = current->setSampleRate(rateCode);
    const int32_t second = outgoing->setSampleRate(rateCode);
    return first != 0 ? first : second;
}

template <typename Module, typename Params>
int32_t CFader<Module, Params>::setFadeLength(uint32_t samples)
{
    if (samples == 0)
        return -1;
    const float increment = 1.0f / static_cast<float>(samples);
    for (uint32_t i = 0; i < params.numChannels; ++i)
        fades[i].increment = increment;
    return 0;
}

template <typename Module, typename Params>
int32_t CFader<Module, Params>::beginChange()
{
    for (uint32_t i = 0; i < params.numChannels; ++i)
        current->holdChannel(channelMap[i]);
    return 0;
}

template <typename Module, typename Params>
int32_t CFader<Module, Params>::commitChange()
{
    for (uint32_t i = 0; i < params.numChannels; ++i)
        fades[i].pending = 1;
    return 0;
}
