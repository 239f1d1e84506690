// The engine's memory interface: zero-filled blocks, released as raw memory.
#pragma once

#include <cstddef>
#include <cstdint>

// Null for a size of 0. Space code and alignment are accepted for the record;
// the system allocator's alignment serves every request of this system.
void* mem_alloc(size_t size, int32_t space, uint32_t alignment);
void mem_free(void* ptr, int32_t space, size_t size);
