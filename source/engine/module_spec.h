// Base of the module specs (CMs...): which module kind, its creation record,
// the engine channels it works on, and its one-time configuration.
#pragma once

#include <cstdint>
#include <new>

#include "dsp/module_types.h"

class CModuleSpec {
public:
    using Factory = CModuleSpec* (*)();

    CModuleSpec() = default;
    virtual ~CModuleSpec() = default;

    // Sets the module's fixed operating values once every module exists.
    // 0 on success, 1 when the module is missing or an operation failed.
    virtual int32_t configure(void* const* handles) = 0;
    // After a sample-rate change: sets again what the module keeps relative
    // to the rate. 0 on success, 1 on failure.
    virtual int32_t rateChanged(void* const* /*handles*/) { return 0; }

    int32_t getIndex() const { return indexCell ? *indexCell : -1; }
    void setIndex(int32_t position)
    {
        if (indexCell)
            *indexCell = position;
    }

    int32_t getFrameSize() const { return frameSize; }
    int32_t getRangeCount() const { return rangeCount; }
    const module_fxns_t* getFxns() const { return fxns; }
    const void* getCreateParams() const { return createParams; }
    const buffer_range_t* getRanges() const { return ranges; }
    Factory getCreateSpec() const { return createSpec; }

protected:
    // The handle of this class's module in the engine's table, or null.
    void* findHandle(void* const* handles) const
    {
        const int32_t position = getIndex();
        if (!handles || position < 0)
            return nullptr;
        return handles[position];
    }

    int32_t frameSize = 0;
    int32_t rangeCount = 0;
    int32_t* indexCell = nullptr;
    const module_fxns_t* fxns = nullptr;
    const void* createParams = nullptr;
    const buffer_range_t* ranges = nullptr;
    Factory createSpec = nullptr;
};

// Gives a concrete module spec class its process-wide index cell and factory.
#define TRUMBLEX44_MODULE_SPEC_CELL(Class)                              \
public:                                                                 \
    static int32_t& indexCellOf()                                       \
    {                                                                   \
        static int32_t cell = -1;                                       \
        return cell;                                                    \
    }                                                                   \
    static CModuleSpec* create() { return new (std::nothrow) Class(); } \
                                                                        \
private:
