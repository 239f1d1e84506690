#include "support/allocation_interposer.h"

#include <atomic>
#include <cerrno>
#include <cstddef>

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* ptr, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void __libc_free(void* ptr);
}

namespace {

thread_local bool tCounting = false;
std::atomic<int> gAllocations{0};
std::atomic<int> gReleases{0};
std::atomic<int> gFailed{0};
std::atomic<int> gFailFrom{-1};

// Counts one allocation of the counting thread; false when it is to fail.
bool noteAllocation()
{
    if (!tCounting)
        return true;
    const int failFrom = gFailFrom.load(std::memory_order_relaxed);
    const int attempts = gAllocations.load(std::memory_order_relaxed) + gFailed.load(std::memory_order_relaxed);
    if (failFrom >= 0 && attempts >= failFrom) {
        gFailed.fetch_add(1, std::memory_order_relaxed);
        return false;
    }
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    return true;
}

} // namespace

void resetAllocationCount()
{
    gAllocations = 0;
    gReleases = 0;
    gFailed = 0;
}

void failAllocationsFrom(int first)
{
    gFailFrom = first;
}

int failedAllocationCount()
{
    return gFailed.load();
}

int liveAllocationCount()
{
    return gAllocations.load() - gReleases.load();
}

void countAllocations(bool on)
{
    tCounting = on;
}

int allocationCount()
{
    return gAllocations.load();
}

extern "C" {

void* malloc(size_t size)
{
    return noteAllocation() ? __libc_malloc(size) : nullptr;
}

void* calloc(size_t count, size_t size)
{
    return noteAllocation() ? __libc_calloc(count, size) : nullptr;
}

void* realloc(void* ptr, size_t size)
{
    return noteAllocation() ? __libc_realloc(ptr, size) : nullptr;
}

void* memalign(size_t alignment, size_t size)
{
    return noteAllocation() ? __libc_memalign(alignment, size) : nullptr;
}

void* aligned_alloc(size_t alignment, size_t size)
{
    return noteAllocation() ? __libc_memalign(alignment, size) : nullptr;
}

int posix_memalign(void** result, size_t alignment, size_t size)
{
    *result = noteAllocation() ? __libc_memalign(alignment, size) : nullptr;
    return *result ? 0 : ENOMEM;
}

void free(void* ptr)
{
    if (ptr && tCounting)
        gReleases.fetch_add(1, std::memory_order_relaxed);
    __libc_free(ptr);
}

} // extern "C"
