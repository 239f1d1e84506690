// One walk routine per module class states its memory blocks in a fixed order;
// the walker's mode decides whether a request counts, describes or places.
#pragma once

#include <cstdint>
#include <new>

#include "dsp/module_types.h"

class MemWalker {
public:
    enum class Mode { Count, Describe, Place };

    static MemWalker counting() { return MemWalker(Mode::Count, nullptr); }
    static MemWalker describing(mem_rec_t* records) { return MemWalker(Mode::Describe, records); }
    static MemWalker placing(mem_rec_t* records) { return MemWalker(Mode::Place, records); }

    Mode mode() const { return walkMode; }
    bool isPlacing() const { return walkMode == Mode::Place; }
    uint32_t count() const { return recordCount; }
    bool aborted() const { return abortFlag; }
    void abort();

    // One block of elementCount elements (element alignment 4). Place mode
    // returns the engine's block, with a single element cleared; otherwise null.
    void* request(uint32_t elementSize, uint32_t elementCount, uint32_t blockAlignment);

    // A block whose address goes into a pointer member of self.
    template <typename Self, typename Owner, typename T>
    void take(Self* self, T* Owner::*member, uint32_t elementCount, uint32_t blockAlignment)
    {
        void* block = request(static_cast<uint32_t>(sizeof(T)), elementCount, blockAlignment);
        if (self && block)
            self->*member = static_cast<T*>(block);
    }

    // The object block of a class; built in place in place mode, else null.
    template <typename C>
    C* object()
    {
        void* block = request(static_cast<uint32_t>(sizeof(C)), 1, 4);
        return block ? new (block) C() : nullptr;
    }

    // A member that is itself a module: its own walk at this point of the
    // parent's order, then (placing) its creation record and its reset.
    template <typename M, typename Params>
    M* nest(const Params& params)
    {
        if (abortFlag)
            return nullptr;
        const uint32_t before = recordCount;
        M* module = M::walk(*this, params);
        if (abortFlag)
            return nullptr;
        if (walkMode == Mode::Count && recordCount == before) {
            abort();
            return nullptr;
        }
        if (walkMode == Mode::Place) {
            if (!module) {
                abort();
                return nullptr;
            }
            module->adoptParams(params);
            if (module->reset() == -1) {
                abort();
                return nullptr;
            }
        }
        return module;
    }

    // Bytes a describe-mode request asks for; 0 when it does not fit 32 bits.
    static uint32_t blockBytes(uint32_t elementSize, uint32_t elementCount, uint32_t blockAlignment);

private:
    MemWalker(Mode m, mem_rec_t* table) : walkMode(m), records(table) {}

    Mode walkMode;
    mem_rec_t* records;
    uint32_t recordCount = 0;
    bool abortFlag = false;
};
