// processReplacing allocates nothing, the plug-in's processor included. The
// library is loaded with dlopen, so its allocations are caught by defining
// the allocator's entry points here, in the executable, ahead of libc's.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <vector>

#include "vst2_host.h"

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* ptr, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
}

namespace {

thread_local bool tCounting = false;
std::atomic<int> gAllocations{0};

void noteAllocation()
{
    if (tCounting)
        gAllocations.fetch_add(1, std::memory_order_relaxed);
}

} // namespace

extern "C" {

void* malloc(size_t size)
{
    noteAllocation();
    return __libc_malloc(size);
}

void* calloc(size_t count, size_t size)
{
    noteAllocation();
    return __libc_calloc(count, size);
}

void* realloc(void* ptr, size_t size)
{
    noteAllocation();
    return __libc_realloc(ptr, size);
}

void* memalign(size_t alignment, size_t size)
{
    noteAllocation();
    return __libc_memalign(alignment, size);
}

void* aligned_alloc(size_t alignment, size_t size)
{
    noteAllocation();
    return __libc_memalign(alignment, size);
}

int posix_memalign(void** ptr, size_t alignment, size_t size)
{
    noteAllocation();
    *ptr = __libc_memalign(alignment, size);
    return *ptr ? 0 : 12;
}

} // extern "C"

namespace {

TEST(Vst2NoAllocation, ProcessReplacingAllocatesNothing)
{
    std::string error;
    std::unique_ptr<host::Vst2Library> library = host::Vst2Library::open(TRUMBLEX44_VST2_LIBRARY, error);
    ASSERT_NE(library, nullptr) << error;
    std::unique_ptr<host::Vst2Effect> effect = host::Vst2Effect::create(library->entry("VSTPluginMain"), error);
    ASSERT_NE(effect, nullptr) << error;
    effect->resume(44100.f, 256);
    AEffect* e = effect->effect();

    std::vector<float> left(1000, 0.1f);
    std::vector<float> right(1000, -0.1f);
    float* channels[2] = {left.data(), right.data()};
    float* missing[2] = {nullptr, nullptr};
    e->processReplacing(e, channels, channels, 256);

    // Host values, a preset load that reports back, and blocks longer than announced.
    struct Step {
        int param;
        float value;
        int frames;
    };
    const Step steps[] = {{0, 0.3f, 256}, {8, 0.5f, 1000}, {6, 2.f / 3.f, 256}, {7, 1.f, 17}, {6, 1.f, 999}, {-1, 0.f, 1}};
    for (const Step& step : steps) {
        if (step.param >= 0)
            e->setParameter(e, step.param, step.value);
        gAllocations = 0;
        tCounting = true;
        e->processReplacing(e, channels, channels, step.frames);
        e->processReplacing(e, missing, missing, step.frames);
        tCounting = false;
        EXPECT_EQ(gAllocations.load(), 0) << "parameter " << step.param << ", " << step.frames << " frames";
        effect->dispatch(effEditIdle);
    }
}

} // namespace
