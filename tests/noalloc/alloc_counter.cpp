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
long gFailFrom = -1;
long gAttempts = 0;
long gLive = 0;
long gFailed = 0;

void noteRelease()
{
    if (gCounting) {
        ++gCount;
        --gLive;
    }
}

// Counts one allocation attempt; false when it is to fail.
bool admitAllocation()
{
    if (!gCounting)
        return true;
    if (gFailFrom >= 0 && gAttempts++ >= gFailFrom) {
        ++gFailed;
        return false;
    }
    ++gCount;
    ++gLive;
    return true;
}
} // namespace

void startCountingAllocations(long failFrom)
{
    gCount = 0;
    gFailFrom = failFrom;
    gAttempts = 0;
    gLive = 0;
    gFailed = 0;
    gCounting = true;
}

long stopCountingAllocations()
{
    gCounting = false;
    return gCount;
}

long liveAllocations()
{
    return gLive;
}

long failedAllocations()
{
    return gFailed;
}

extern "C" {
void* __wrap_malloc(size_t size)
{
    return admitAllocation() ? __real_malloc(size) : nullptr;
}
void* __wrap_calloc(size_t count, size_t size)
{
    return admitAllocation() ? __real_calloc(count, size) : nullptr;
}
void* __wrap_realloc(void* ptr, size_t size)
{
    return admitAllocation() ? __real_realloc(ptr, size) : nullptr;
}
void __wrap_free(void* ptr)
{
    if (ptr)
        noteRelease();
    __real_free(ptr);
}
}

void* operator new(size_t size)
{
    if (admitAllocation())
        if (void* p = __real_malloc(size ? size : 1))
            return p;
    throw std::bad_alloc();
}
void* operator new[](size_t size) { return operator new(size); }
// Replaced as well, so that every new pairs with the delete below (a
// sanitizer's own nothrow new would not).
void* operator new(size_t size, const std::nothrow_t&) noexcept
{
    return admitAllocation() ? __real_malloc(size ? size : 1) : nullptr;
}
void* operator new[](size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* ptr) noexcept
{
    if (ptr)
        noteRelease();
    __real_free(ptr);
}
void operator delete[](void* ptr) noexcept { operator delete(ptr); }
void operator delete(void* ptr, size_t) noexcept { operator delete(ptr); }
void operator delete[](void* ptr, size_t) noexcept { operator delete(ptr); }
void operator delete(void* ptr, const std::nothrow_t&) noexcept { operator delete(ptr); }
void operator delete[](void* ptr, const std::nothrow_t&) noexcept { operator delete(ptr); }
