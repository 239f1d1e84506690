// The setup table {numAlloc, alloc, init} of a class of the family, all three
// served by the class's one memory walk.
#pragma once

#include <cstdint>

#include "dsp/korvan_params.h"
#include "dsp/mem_walker.h"
#include "dsp/module_types.h"

// Class provides: static Class* walkTop(MemWalker&, const Params&) and
// int32_t finishInit(const Params&), run after a successful place walk.
template <typename Class, typename Params>
struct KorvanSetup {
    static int32_t numAlloc()
    {
        // The count does not depend on the creation record.
        const Params defaults{kKorvanParamsSize, 1, 1, 1};
        MemWalker walker = MemWalker::counting();
        Class::walkTop(walker, defaults);
        return static_cast<int32_t>(walker.count());
    }

    static int32_t alloc(const void* createParams, mem_rec_t* records)
    {
        if (!createParams || !records)
            return -1;
        const auto& p = *static_cast<const Params*>(createParams);
        if (p.size != kKorvanParamsSize)
            return -1;
        const int32_t n = numAlloc();
        for (int32_t r = 0; r < n; ++r)
            records[r].size = 0;
        MemWalker walker = MemWalker::describing(records);
        Class::walkTop(walker, p);
        return static_cast<int32_t>(walker.count());
    }

    static int32_t init(void* handle, mem_rec_t* records, const void* createParams)
    {
        if (!handle || !records || !createParams)
            return -1;
        const auto& p = *static_cast<const Params*>(createParams);
        if (p.size != kKorvanParamsSize)
            return -1;
        MemWalker walker = MemWalker::placing(records);
        Class* self = Class::walkTop(walker, p);
        if (walker.aborted() || !self)
            return -1;
        return self->finishInit(p);
    }

    static constexpr module_setup_fxns_t table = {numAlloc, alloc, init};
};
