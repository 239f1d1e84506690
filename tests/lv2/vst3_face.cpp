/*
 * Drives the same plug-in through its VST 3 interfaces as a reference. The constructor opens the
 * module, creates an instance, starts it at the given rate and block size, and allocates two-in,
 * two-out process buffers. setPlain and setNormalized only queue parameter changes in those
 * buffers. The changes reach the processor with the next flush (a zero-sample block) or with the
 * first chunk of render, and are cleared after each process call. state and setState move the
 * component state through a MemoryStream.
 */
#include "vst3_face.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include <public.sdk/source/common/memorystream.h>

using namespace Steinberg;

namespace lv2test {

// Ports 0 to 6 in order. "model" at port 6 has id 8 because ids 6 and 7 are kPresetId and kSaveId,
// which have no port.
const PortParam kPortParams[7] = {{"mix", 0},   {"intensity", 1}, {"volume", 2}, {"res_n", 3},
                                  {"res_w", 4}, {"frequency", 5}, {"model", 8}};

// Throws std::runtime_error with the loader's message if the module, the instance or start fails.
Vst3Face::Vst3Face(double rate, int32_t blockSize) : block(blockSize)
{
    std::string error;
    module = host::PluginModule::open(TRUMBLEX44_VST3_BUNDLE, error);
    if (!module)
        throw std::runtime_error(error);
    instance = host::PluginInstance::create(*module, error);
    if (!instance || !instance->start(rate, block))
        throw std::runtime_error("the VST 3 face does not start: " + error);
    buffers = std::make_unique<host::ProcessBuffers>(2, 2, block);
}

// Stops processing first, then drops the instance before the module it was created from.
Vst3Face::~Vst3Face()
{
    if (instance)
        instance->stop();
    instance.reset();
    module.reset();
}

void Vst3Face::setPlain(int32_t id, double plain)
{
    // The controller's own plain-to-normalized conversion, so both faces map plain values
    // identically.
    setNormalized(id, instance->controller()->plainParamToNormalized(static_cast<Vst::ParamID>(id), plain));
}

void Vst3Face::setNormalized(int32_t id, double value)
{
    // Queued at sample offset 0; delivered by the next flush or render.
    buffers->inputChanges().add(static_cast<Vst::ParamID>(id), 0, value);
}

void Vst3Face::flush()
{
    Vst::ProcessData& data = buffers->prepare(0);
    data.numSamples = 0;
    instance->processor()->process(data);
    // Cleared so the same changes are not delivered again with the next block.
    buffers->inputChanges().clear();
}

Stereo Vst3Face::render(const Stereo& input)
{
    const size_t frames = input[0].size();
    Stereo output{std::vector<float>(frames), std::vector<float>(frames)};
    // Cuts the input into blocks. For example, 1300 frames with block 512 run as 512, 512 and 276.
    // Queued changes go with the first chunk only, since they are cleared after each process call.
    for (size_t done = 0; done < frames;) {
        const int32_t n = static_cast<int32_t>(std::min<size_t>(static_cast<size_t>(block), frames - done));
        for (int c = 0; c < 2; ++c)
            std::copy_n(input[static_cast<size_t>(c)].begin() + static_cast<long>(done), n, buffers->input(c));
        instance->processor()->process(buffers->prepare(n));
        buffers->inputChanges().clear();
        for (int c = 0; c < 2; ++c)
            std::copy_n(buffers->output(c), n, output[static_cast<size_t>(c)].begin() + static_cast<long>(done));
        done += static_cast<size_t>(n);
    }
    return output;
}

std::vector<uint8_t> Vst3Face::state()
{
    MemoryStream stream;
    if (instance->component()->getState(&stream) != kResultOk)
        return {};
    const auto* data = reinterpret_cast<const uint8_t*>(stream.getData());
    return std::vector<uint8_t>(data, data + stream.getSize());
}

bool Vst3Face::setState(const std::vector<uint8_t>& bytes)
{
    MemoryStream stream(const_cast<uint8_t*>(bytes.data()), static_cast<TSize>(bytes.size()));
    return instance->component()->setState(&stream) == kResultOk;
}

std::vector<float> toFloats(const std::vector<uint8_t>& bytes)
{
    // Trailing bytes that do not fill a float are dropped: 10 bytes give 2 floats.
    std::vector<float> values(bytes.size() / sizeof(float));
    std::memcpy(values.data(), bytes.data(), values.size() * sizeof(float));
    return values;
}

std::vector<uint8_t> toBytes(const std::vector<float>& values)
{
    std::vector<uint8_t> bytes(values.size() * sizeof(float));
    std::memcpy(bytes.data(), values.data(), bytes.size());
    return bytes;
}

} // namespace lv2test
