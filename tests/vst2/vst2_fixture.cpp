#include "vst2_fixture.h"

#include <algorithm>

#include "plugin_loader.h"
#include "process_data.h"

namespace vst2test {

host::Vst2Library* library()
{
    static std::string error;
    static std::unique_ptr<host::Vst2Library> loaded = host::Vst2Library::open(TRUMBLEX44_VST2_LIBRARY, error);
    if (!loaded)
        ADD_FAILURE() << error;
    return loaded.get();
}

host::Vst2EntryProc entry(const char* name)
{
    host::Vst2Library* lib = library();
    return lib ? lib->entry(name) : nullptr;
}

void Vst2Test::SetUp()
{
    ASSERT_NE(library(), nullptr);
}

std::unique_ptr<host::Vst2Effect> Vst2Test::makeEffect()
{
    std::string error;
    std::unique_ptr<host::Vst2Effect> effect = host::Vst2Effect::create(entry(), error);
    EXPECT_NE(effect, nullptr) << error;
    return effect;
}

std::vector<float> noise(size_t length, unsigned seed)
{
    std::vector<float> out(length);
    uint32_t state = 0x9E3779B9u * (seed + 1);
    for (float& sample : out) {
        state = state * 1664525u + 1013904223u;
        sample = static_cast<float>(state >> 8) / 16777216.f - 0.5f;
    }
    return out;
}

Channels renderVst3(const Channels& input, int blockSize, const std::vector<ParamValue>& values)
{
    std::string error;
    std::unique_ptr<host::PluginModule> module = host::PluginModule::open(TRUMBLEX44_VST2_LIBRARY, error);
    if (!module) {
        ADD_FAILURE() << error;
        return {};
    }
    std::unique_ptr<host::PluginInstance> instance = host::PluginInstance::create(*module, error);
    if (!instance || !instance->start(44100., blockSize)) {
        ADD_FAILURE() << "no VST 3 instance: " << error;
        return {};
    }
    host::ProcessBuffers buffers(2, 2, blockSize);
    for (const ParamValue& v : values)
        buffers.inputChanges().add(static_cast<Steinberg::Vst::ParamID>(v.id), 0, v.value);
    const size_t length = input[0].size();
    Channels output(2, std::vector<float>(length));
    for (size_t pos = 0; pos < length; pos += static_cast<size_t>(blockSize)) {
        const size_t count = std::min(length - pos, static_cast<size_t>(blockSize));
        for (int c = 0; c < 2; ++c)
            std::copy_n(input[static_cast<size_t>(c)].begin() + static_cast<long>(pos), count, buffers.input(c));
        instance->processor()->process(buffers.prepare(static_cast<Steinberg::int32>(count)));
        buffers.inputChanges().clear();
        for (int c = 0; c < 2; ++c)
            std::copy_n(buffers.output(c), count, output[static_cast<size_t>(c)].begin() + static_cast<long>(pos));
    }
    instance->stop();
    return output;
}

Channels renderVst2(host::Vst2Effect& effect, const Channels& input, int blockSize,
                    const std::vector<ParamValue>& values)
{
    for (const ParamValue& v : values)
        effect.setParameter(v.id, v.value);
    Channels output;
    effect.process(input, output, blockSize);
    return output;
}

bool silent(const Channels& channels)
{
    for (const std::vector<float>& channel : channels)
        for (float s : channel)
            if (s != 0.f)
                return false;
    return true;
}

} // namespace vst2test
