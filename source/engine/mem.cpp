#include "engine/mem.h"

#include <cstdlib>

void* mem_alloc(size_t size, int32_t /*space*/, uint32_t /*alignment*/)
{
    if (size == 0)
        return nullptr;
    return std::calloc(1, size);
}

void mem_free(void* ptr, int32_t /*space*/, size_t /*size*/)
{
    std::free(ptr);
}
