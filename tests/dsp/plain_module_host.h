// Builds one module through its real setup and run tables, on blocks from
// mem_alloc, in the order the engine uses; and a set of channel buffers.
#pragma once

#include <cstdint>
#include <vector>

#include "dsp/module_types.h"
#include "engine/mem.h"

namespace plain_test {

class ModuleHost {
public:
    ModuleHost(const module_fxns_t& fxns, const void* createParams,
               const std::vector<buffer_range_t>& ranges = {})
        : fxns_(fxns)
    {
        const int32_t n = fxns.setup->numAlloc();
        if (n <= 0 || n > 60)
            return;
        records_.assign(static_cast<size_t>(n), mem_rec_t{});
        if (fxns.setup->alloc(createParams, records_.data()) != n)
            return;
        for (mem_rec_t& r : records_) {
            if (r.size == 0 || r.size > 10240)
                return;
            r.base = mem_alloc(r.size, r.space, r.alignment);
            if (!r.base)
                return;
        }
        if (fxns.setup->init(records_[0].base, records_.data(), createParams) != 0)
            return;
        fxns.run->reset(records_[0].base);
        if (!ranges.empty())
            rangeStatus_ = fxns.run->setChannelRanges(records_[0].base, ranges.data(),
                                                      static_cast<uint32_t>(ranges.size()));
        ok_ = true;
    }

    ~ModuleHost()
    {
        for (mem_rec_t& r : records_)
            if (r.base)
                mem_free(r.base, r.space, r.size);
    }

    ModuleHost(const ModuleHost&) = delete;
    ModuleHost& operator=(const ModuleHost&) = delete;

    bool ok() const { return ok_; }
    int32_t rangeStatus() const { return rangeStatus_; }
    void* handle() const { return records_.empty() ? nullptr : records_[0].base; }
    const std::vector<mem_rec_t>& records() const { return records_; }
    const module_run_fxns_t& run() const { return *fxns_.run; }

    int32_t process(float** channels, uint32_t channelCount, uint32_t frames)
    {
        AudioFrame frame{frames, 0, channelCount, channels};
        return fxns_.run->process(handle(), &frame);
    }

private:
    module_fxns_t fxns_;
    std::vector<mem_rec_t> records_;
    int32_t rangeStatus_ = 0;
    bool ok_ = false;
};

// Engine-like channels: count mono buffers of one block each.
class Channels {
public:
    Channels(uint32_t count, uint32_t frames)
        : data_(count, std::vector<float>(frames, 0.0f)), ptrs_(count)
    {
        for (uint32_t c = 0; c < count; ++c)
            ptrs_[c] = data_[c].data();
    }
    float** ptrs() { return ptrs_.data(); }
    uint32_t count() const { return static_cast<uint32_t>(data_.size()); }
    std::vector<float>& operator[](uint32_t c) { return data_[c]; }
    void fill(uint32_t c, float v)
    {
        for (float& x : data_[c])
            x = v;
    }

private:
    std::vector<std::vector<float>> data_;
    std::vector<float*> ptrs_;
};

} // namespace plain_test
