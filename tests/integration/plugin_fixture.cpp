/*
 * Implements the shared integration fixture: each test opens the bundle and creates one connected
 * pair. Helpers move the processor's state in and out as raw floats through a MemoryStream and run
 * blocks on buffers made by start. start must come before runBlock, since buffers exists only
 * after it.
 */
#include "plugin_fixture.h"

#include <cstring>

#include <public.sdk/source/common/memorystream.h>

namespace integration {

using namespace Steinberg;
using namespace Steinberg::Vst;

// Nine parameter values followed by four preset slots of seven values each (9 + 4 × 7 = 37); the
// processor tests find slot s at index 9 + 7 × (s − 1).
const float kFreshState[kStateFloats] = {
    0.8f, 0.575f, 0.4f, 1.0f, 0.592717f, 0.725364f, 0.0f, 0.0f, 0.0f,
    0.8f, 0.575f, 0.4f, 1.0f, 0.592717f, 0.725364f, 0.0f,
    0.7f, 0.725f, 0.425f, 0.899657f, 0.60206f, 0.680464f, 0.25f,
    0.75f, 0.5f, 0.5f, 0.62502f, 0.557366f, 0.492374f, 0.75f,
    1.0f, 0.55f, 0.5f, 1.0f, 0.84594f, 0.784061f, 1.0f,
};

std::vector<uint8_t> floatBytes(const std::vector<float>& values)
{
    std::vector<uint8_t> bytes(values.size() * 4);
    std::memcpy(bytes.data(), values.data(), bytes.size()); // x86-64 is little-endian
    return bytes;
}

std::vector<float> bytesToFloats(const std::vector<uint8_t>& bytes)
{
    // Whole floats only: trailing bytes that do not fill a float are dropped, so 150 bytes give 37
    // floats, and an empty input gives an empty vector.
    std::vector<float> values(bytes.size() / 4);
    std::memcpy(values.data(), bytes.data(), values.size() * 4);
    return values;
}

// A failing ASSERT_TRUE returns from SetUp and leaves module or instance null; gtest then skips
// the test body.
void PluginTest::SetUp()
{
    std::string error;
    module = host::PluginModule::open(TRUMBLEX44_BUNDLE, error);
    ASSERT_TRUE(module) << error;
    instance = host::PluginInstance::create(*module, error);
    ASSERT_TRUE(instance) << error;
}

// The instance goes before the module it was created from.
void PluginTest::TearDown()
{
    instance.reset();
    module.reset();
}

bool PluginTest::parametersComplete() const
{
    return controller()->getParameterCount() == kParamCount + 1;
}

std::vector<float> componentState(IComponent* component)
{
    MemoryStream stream;
    // A failed getState yields an empty vector rather than a partial one.
    if (component->getState(&stream) != kResultOk)
        return {};
    const auto size = static_cast<size_t>(stream.getSize());
    std::vector<uint8_t> bytes(size);
    // Guarded so memcpy never reads from the stream when nothing was written.
    if (size > 0)
        std::memcpy(bytes.data(), stream.getData(), size);
    return bytesToFloats(bytes);
}

std::vector<float> PluginTest::state()
{
    return componentState(component());
}

tresult PluginTest::setState(const std::vector<uint8_t>& bytes)
{
    MemoryStream stream;
    int32 written = 0;
    // Empty bytes leave the stream empty, so a test can hand the component a zero-length state.
    if (!bytes.empty())
        stream.write(const_cast<uint8_t*>(bytes.data()), static_cast<int32>(bytes.size()), &written);
    // Writing moved the position to the end; rewinding lets setState read from the first byte.
    stream.seek(0, IBStream::kIBSeekSet, nullptr);
    return component()->setState(&stream);
}

void PluginTest::start(int channels)
{
    // Fixed 44.1 kHz and a 4096-sample maximum block; the buffers are sized to that maximum, so
    // runBlock's n must stay at or below 4096.
    ASSERT_TRUE(instance->start(44100.0, 4096, channels));
    buffers = std::make_unique<host::ProcessBuffers>(channels, channels, 4096);
}

std::unique_ptr<host::PluginInstance> PluginTest::startedInstance()
{
    std::string error;
    auto plugin = host::PluginInstance::create(*module, error);
    // EXPECT rather than ASSERT because the function returns a value; on failure callers get null
    // and must check it.
    EXPECT_TRUE(plugin) << error;
    if (plugin) {
        EXPECT_TRUE(plugin->start(44100.0, 4096, 2));
    }
    return plugin;
}

void PluginTest::runBlock(int n)
{
    ProcessData& data = buffers->prepare(n);
    EXPECT_EQ(processor()->process(data), kResultOk);
    // Cleared so the next block does not replay these changes.
    buffers->inputChanges().clear();
}

} // namespace integration
