/*
 * Implements the request that a module walk makes once per block. Count mode only tallies.
 * Describe mode fills the next engine record with size and alignment. Place mode checks the
 * engine's block against the same size and hands it out. Both describe and place take sizes from
 * blockBytes, so they agree. A failure sets the abort flag, and every later request then returns
 * null.
 */
#include "dsp/mem_walker.h"

#include <cstring>

namespace {

constexpr uint64_t kElementAlignment = 4;

uint64_t roundUp(uint64_t value, uint64_t alignment)
{
    if (alignment <= 1)
        return value;
    return (value + alignment - 1) / alignment * alignment;
}

} // namespace

void MemWalker::abort()
{
    abortFlag = true;
    // Zeroing the count makes alloc report no blocks after a failed walk.
    recordCount = 0;
}

uint32_t MemWalker::blockBytes(uint32_t elementSize, uint32_t elementCount, uint32_t blockAlignment)
{
    // For example, elementSize 6, count 3 and alignment 8 give 8 × 3 = 24, still 24 after
    // alignment, and 32 with the slack.
    uint64_t bytes = roundUp(roundUp(elementSize, kElementAlignment) * elementCount, blockAlignment);
    // Tables get 8 bytes of slack, even when the elements fit exactly.
    if (elementCount > 1)
        bytes += 8;
    return bytes > 0xFFFFFFFFu ? 0 : static_cast<uint32_t>(bytes);
}

void* MemWalker::request(uint32_t elementSize, uint32_t elementCount, uint32_t blockAlignment)
{
    if (abortFlag)
        return nullptr;
    switch (walkMode) {
    case Mode::Count:
        ++recordCount;
        return nullptr;
    case Mode::Describe: {
        const uint32_t bytes = blockBytes(elementSize, elementCount, blockAlignment);
        if (bytes == 0 && elementSize != 0 && elementCount != 0) {
            abort();
            return nullptr;
        }
        mem_rec_t& rec = records[recordCount++];
        rec.size = bytes;
        rec.alignment = blockAlignment;
        rec.space = kModuleMemSpace;
        return nullptr;
    }
    case Mode::Place: {
        const mem_rec_t& rec = records[recordCount];
        const uint32_t bytes = blockBytes(elementSize, elementCount, blockAlignment);
        // A block that cannot hold what the walk asks for must never be built on.
        if (!rec.base || rec.size < bytes || (bytes == 0 && elementSize != 0 && elementCount != 0)) {
            abort();
            return nullptr;
        }
        ++recordCount;
        // Only single-element blocks (objects) are zeroed; tables keep the contents the engine
        // gave them.
        if (elementCount == 1)
            std::memset(rec.base, 0, elementSize);
        return rec.base;
    }
    }
    return nullptr;
}
