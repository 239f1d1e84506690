// Abstract base of the class-based modules and of their crossfader, and the
// run table through which the engine reaches any of them.
#pragma once

#include <cstdint>

#include "dsp/mem_walker.h"
#include "dsp/module_helpers.h"
#include "dsp/module_types.h"

class CKorvanModuleBase {
public:
    CKorvanModuleBase() = default;
    CKorvanModuleBase(const CKorvanModuleBase&) = delete;
    CKorvanModuleBase& operator=(const CKorvanModuleBase&) = delete;

    // Every status is 0 on success and -1 on failure.
    virtual int32_t process(AudioFrame& frame) = 0;
    virtual int32_t reset() = 0;
    // Copies the table into the range copy.
    virtual int32_t setChannelRanges(const buffer_range_t* ranges, uint32_t count);
    virtual int32_t setSampleRate(uint32_t rateCode);
    virtual int32_t setEnabled(bool flag);
    // Never run by the engine, which frees module memory as raw blocks.
    virtual ~CKorvanModuleBase() = default;

    uint32_t getSampleRateCode() const { return sampleRateCode; }
    const buffer_range_t* getRangeCopy() const { return rangeCopy; }
    uint32_t getRangeCount() const { return rangeCount; }
    bool isEnabled() const { return enabled; }

protected:
    // The base part's one block, right after the object block.
    static void walkBase(MemWalker& walker, CKorvanModuleBase* self, uint32_t numRanges);

    uint32_t sampleRateCode = kDefaultRateCode;
    buffer_range_t* rangeCopy = nullptr;
    uint32_t rangeCount = 0;
    bool enabled = true;
    uint32_t rangeCapacity = 0; // numRanges of the creation record
};

// Shared by every module of the family: forwards to the virtual operation of
// the same slot; a null handle yields -1.
extern const module_run_fxns_t korvanRunFxns;
