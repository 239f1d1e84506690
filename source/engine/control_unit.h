// Base of the audio control units: each owns a group of host parameters and
// turns a plain parameter value into module settings.
#pragma once

#include <cstdint>
#include <new>

class CParamSpec;

class CAudioControlUnit {
public:
    using Factory = CAudioControlUnit* (*)();

    CAudioControlUnit() = default;
    virtual ~CAudioControlUnit() = default;

    // 0 on success, 1 on failure. plain is already on the parameter's grid.
    virtual int32_t apply(void* const* handles, CAudioControlUnit* const* units,
                          int32_t indexInUnit, float plain) = 0;
    // Null for an index the unit does not own.
    virtual CParamSpec* getParamSpec(int32_t indexInUnit) = 0;

    int32_t getIndex() const { return indexCell ? *indexCell : 0; }
    void setIndex(int32_t number)
    {
        if (indexCell)
            *indexCell = number;
    }
    int32_t getParamCount() const { return paramCount; }
    Factory getCreateUnit() const { return createUnit; }

protected:
    int32_t paramCount = 0;
    int32_t* indexCell = nullptr;
    Factory createUnit = nullptr;
};

#define TRUMBLEX44_CONTROL_UNIT_CELL(Class)                                   \
public:                                                                       \
    static int32_t& indexCellOf()                                             \
    {                                                                         \
        static int32_t cell = 0;                                              \
        return cell;                                                          \
    }                                                                         \
    static CAudioControlUnit* create() { return new (std::nothrow) Class(); } \
                                                                              \
private:
