// Builds a module the way the engine does: numAlloc, alloc, zero-filled
// blocks, init, reset and channel ranges; and six engine channels to run it on.
#pragma once

#include <cstdint>
#include <vector>

#include "dsp/module_types.h"
#include "engine/mem.h"

struct BuiltModule {
    const module_fxns_t* fxns = nullptr;
    std::vector<mem_rec_t> records;
    void* handle = nullptr;
    int32_t blockCount = -1;
    int32_t initStatus = -1;
    int32_t rangeStatus = -1;

    BuiltModule() = default;
    BuiltModule(const BuiltModule&) = delete;
    BuiltModule& operator=(const BuiltModule&) = delete;

    // True when every step up to init succeeded.
    bool build(const module_fxns_t* kind, const void* createParams, const buffer_range_t* ranges,
               uint32_t rangeCount)
    {
        fxns = kind;
        blockCount = fxns->setup->numAlloc();
        if (blockCount <= 0 || blockCount > 60)
            return false;
        records.assign(static_cast<size_t>(blockCount), mem_rec_t{});
        if (fxns->setup->alloc(createParams, records.data()) != blockCount)
            return false;
        for (mem_rec_t& rec : records) {
            if (rec.size == 0 || rec.size > 10240)
                return false;
            rec.base = mem_alloc(rec.size, rec.space, rec.alignment);
            if (!rec.base)
                return false;
        }
        handle = records[0].base;
        initStatus = fxns->setup->init(handle, records.data(), createParams);
        if (initStatus != 0)
            return false;
        fxns->run->reset(handle);
        if (ranges && rangeCount > 0)
            rangeStatus = fxns->run->setChannelRanges(handle, ranges, rangeCount);
        return true;
    }

    int32_t process(AudioFrame& frame) { return fxns->run->process(handle, &frame); }
    int32_t reset() { return fxns->run->reset(handle); }

    template <typename T>
    T* as()
    {
        return static_cast<T*>(handle);
    }

    ~BuiltModule()
    {
        for (mem_rec_t& rec : records)
            if (rec.base)
                mem_free(rec.base, rec.space, rec.size);
    }
};

struct EngineChannels {
    static constexpr uint32_t kChannels = 6;
    static constexpr uint32_t kFrames = 128;

    std::vector<float> samples = std::vector<float>(kChannels * kFrames, 0.0f);
    float* pointers[kChannels] = {};
    AudioFrame frame{};

    EngineChannels()
    {
        for (uint32_t c = 0; c < kChannels; ++c)
            pointers[c] = samples.data() + c * kFrames;
        frame = AudioFrame{kFrames, 0, kChannels, pointers};
    }

    float* channel(uint32_t c) { return pointers[c]; }
    std::vector<float> copy(uint32_t c) const
    {
        return std::vector<float>(samples.begin() + c * kFrames, samples.begin() + (c + 1) * kFrames);
    }
    void fill(uint32_t c, float value)
    {
        for (uint32_t k = 0; k < kFrames; ++k)
            pointers[c][k] = value;
    }
};
