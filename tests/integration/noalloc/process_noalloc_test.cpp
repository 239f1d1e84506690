// IAudioProcessor::process allocates nothing: parameter changes inside the
// block, preset loads and stores, the host's bypass, a handed-over state,
// missing inputs and mono buses included.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <public.sdk/source/common/memorystream.h>

#include "plugin_loader.h"
#include "process_data.h"
#include "support/allocation_interposer.h"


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
        host::ParamChanges& changes = buffers.inputChanges();
        changes.add(static_cast<ParamID>(block % 9), 0, (block % 13) / 12.0);
        if (block % 5 == 0)
            changes.add(6, n / 3, (block % 4) / 3.0);
        if (block % 11 == 0)
            changes.add(7, 0, 1.0);
        // The host's bypass (id 9) switched now and then, crossfades included.
        if (block % 9 == 4)
            changes.add(9, 0, (block / 9) % 2);
        changes.add(0, n / 2, 0.5); // a second point on one queue
        changes.add(5, n - 1, (block % 7) / 6.0);
        ProcessData& data = buffers.prepare(n);
        // Now and then no input bus: the engine hears silence.
        if (block % 17 == 3) {
            data.numInputs = 0;
            data.inputs = nullptr;
        }
        countAllocations(true);
        instance.processor()->process(data);
        countAllocations(false);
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

    resetAllocationCount();
    runBlocks(*instance, buffers, channels);
    EXPECT_EQ(allocationCount(), 0);

    // The counter sees the library's allocations: making a processor allocates.
    PClassInfo info;
    ASSERT_EQ(module->factory()->getClassInfo(0, &info), kResultOk);
    IAudioProcessor* other = nullptr;
    countAllocations(true);
    module->factory()->createInstance(info.cid, IAudioProcessor::iid, reinterpret_cast<void**>(&other));
    countAllocations(false);
    ASSERT_NE(other, nullptr);
    other->release();
    EXPECT_GT(allocationCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(Buses, ProcessNoAlloc, ::testing::Values(2, 1));

} // namespace
