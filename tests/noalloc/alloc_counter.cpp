#include "noalloc/alloc_counter.h"

#include <cstddef>
#include <cstdlib>
#include <new>

extern "C" {
void* __real_malloc(size_t size);
void* __real_calloc(size_t count, size_t size);
void* __real_realloc(void* ptr, size_t size);
void __real_free(void* ptr);
}

namespace {
bool gCounting = false;
long gCount = 0;

void note()
{
    if (gCounting)
        ++gCount;
}
} // namespace

void startCountingAllocations()
{
    gCount = 0;
    gCounting = true;
}

long stopCountingAllocations()
{
    gCounting = false;
    return gCount;
}

extern "C" {
void* __wrap_malloc(size_t size)
{
    note();
    return __real_malloc(size);
}
void* __wrap_calloc(size_t count, size_t size)
{
    note();
    return __real_calloc(count, size);
}
void* __wrap_realloc(void* ptr, size_t size)
{
    note();
    return __real_realloc(ptr, size);
}
void __wrap_free(void* ptr)
{
    if (ptr)
        note();
    __real_free(ptr);
}
}

void* operator new(size_t size)
{
    note();
    if (void* p = __real_malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void* operator new[](size_t size) { return operator new(size); }
void operator delete(void* ptr) noexcept
{
    if (ptr)
        note();
    __real_free(ptr);
}
void operator delete[](void* ptr) noexcept { operator delete(ptr); }
void operator delete(void* ptr, size_t) noexcept { operator delete(ptr); }
void operator delete[](void* ptr, size_t) noexcept { operator delete(ptr); }
