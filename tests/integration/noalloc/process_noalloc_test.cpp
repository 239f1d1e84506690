// IAudioProcessor::process allocates nothing: parameter changes, preset loads
// and stores, a handed-over state and mono buses included. The bundle is
// loaded with dlopen, so its allocations are caught by defining the
// allocator's entry points here, in the executable, ahead of libc's.
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <public.sdk/source/common/memorystream.h>

#include "plugin_loader.h"
#include "process_data.h"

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

int posix_memalign(void** result, size_t alignment, size_t size)
{
    noteAllocation();
    *result = __libc_memalign(alignment, size);
    return *result ? 0 : 12; // ENOMEM
}

} // extern "C"

namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;

void fill(host::ProcessBuffers& buffers, int channels, int n, int block)
{
    for (int c = 0; c < channels; ++c)
        for (int k = 0; k < n; ++k)
            buffers.input(c)[k] = 0.3f * std::sin(0.013f * static_cast<float>(block * n + k + 50 * c));
}

void runBlocks(host::PluginInstance& instance, host::ProcessBuffers& buffers, int channels)
{
    const int sizes[] = {1, 127, 128, 129, 1000, 2048, 64};
    for (int block = 0; block < 140; ++block) {
        const int n = sizes[block % 7];
        fill(buffers, channels, n, block);
        Steinberg::Vst::ParameterChanges& changes = buffers.inputChanges();
        changes.add(static_cast<ParamID>(block % 9), 0, (block % 13) / 12.0);
        if (block % 5 == 0)
            changes.add(6, 0, (block % 4) / 3.0);
        if (block % 11 == 0)
            changes.add(7, 0, 1.0);
        changes.add(0, n / 2, 0.5); // a second point on one queue
        ProcessData& data = buffers.prepare(n);
        tCounting = true;
        instance.processor()->process(data);
        tCounting = false;
        changes.clear();
    }
}

class ProcessNoAlloc : public ::testing::TestWithParam<int> {};

TEST_P(ProcessNoAlloc, ProcessAllocatesNothing)
{
    const int channels = GetParam();
    std::string error;
    auto module = host::PluginModule::open(TRUMBLEX44_BUNDLE, error);
    ASSERT_TRUE(module) << error;
    auto instance = host::PluginInstance::create(*module, error);
    ASSERT_TRUE(instance) << error;
    ASSERT_TRUE(instance->start(44100.0, 2048, channels));
    host::ProcessBuffers buffers(channels, channels, 2048);

    // A state handed in from the state thread is taken over inside process.
    std::vector<float> state(37, 0.5f);
    state[6] = state[7] = 0.0f;
    MemoryStream stream;
    int32 written = 0;
    stream.write(state.data(), static_cast<int32>(state.size() * 4), &written);
    stream.seek(0, IBStream::kIBSeekSet, nullptr);
    ASSERT_EQ(instance->component()->setState(&stream), kResultOk);

    gAllocations = 0;
    runBlocks(*instance, buffers, channels);
    EXPECT_EQ(gAllocations.load(), 0);

    // The counter sees the library's allocations: making a processor allocates.
    PClassInfo info;
    ASSERT_EQ(module->factory()->getClassInfo(0, &info), kResultOk);
    IAudioProcessor* other = nullptr;
    tCounting = true;
    module->factory()->createInstance(info.cid, IAudioProcessor::iid, reinterpret_cast<void**>(&other));
    tCounting = false;
    ASSERT_NE(other, nullptr);
    other->release();
    EXPECT_GT(gAllocations.load(), 0);
}

INSTANTIATE_TEST_SUITE_P(Buses, ProcessNoAlloc, ::testing::Values(2, 1));

} // namespace
