// The contract between the engine and every module kind: memory block records,
// channel ranges, the per-call audio frame and the two function tables.
#pragma once

#include <cstdint>

struct buffer_range_t {
    uint32_t first;  // first engine channel
    uint32_t count;  // consecutive channels
};

struct mem_rec_t {
    uint32_t size;       // bytes
    uint32_t alignment;
    int32_t space;
    int32_t attrs;       // not used by the engine
    void* base;          // filled by the engine before init
};

struct AudioFrame {
    uint32_t frames;        // samples in this call
    int16_t scaleExponent;  // output rescale asked of the engine; 0 on entry
    uint32_t channelCount;  // every engine channel
    float** channels;       // first sample of this call, per engine channel
};

struct module_setup_fxns_t {
    int32_t (*numAlloc)();
    int32_t (*alloc)(const void* createParams, mem_rec_t* records);
    int32_t (*init)(void* handle, mem_rec_t* records, const void* createParams);
};

struct module_run_fxns_t {
    int32_t (*process)(void* handle, AudioFrame* frame);
    int32_t (*reset)(void* handle);
    int32_t (*setChannelRanges)(void* handle, const buffer_range_t* ranges, uint32_t count);
    int32_t (*setSampleRate)(void* handle, uint32_t rateCode);
    int32_t (*setEnabled)(void* handle, int32_t flag);
};

struct module_fxns_t {
    const module_setup_fxns_t* setup;
    const module_run_fxns_t* run;
};

// The memory space code every module of this system asks for.
constexpr int32_t kModuleMemSpace = 17;
