// A fresh bundle load per test (each test runs in its own process), with a
// connected processor/controller pair and helpers for state and blocks.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "plugin_loader.h"
#include "process_data.h"

namespace integration {

constexpr int kParamCount = 9;
// The host's bypass, after the nine.
constexpr int kBypassId = 9;
constexpr int kStateFloats = 37;

// The normalised start values and preset slots of a fresh processor.
extern const float kFreshState[kStateFloats];

// Raw little-endian bytes of floats, and back.
std::vector<uint8_t> floatBytes(const std::vector<float>& values);
std::vector<float> bytesToFloats(const std::vector<uint8_t>& bytes);
// A component's state, as floats (empty when getState fails).
std::vector<float> componentState(Steinberg::Vst::IComponent* component);

class PluginTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    Steinberg::Vst::IComponent* component() const { return instance->component(); }
    Steinberg::Vst::IAudioProcessor* processor() const { return instance->processor(); }
    Steinberg::Vst::IEditController* controller() const { return instance->controller(); }

    // Skips the test until every parameter is registered.
    bool parametersComplete() const;

    // The processor's state, as floats (empty when getState fails).
    std::vector<float> state();
    Steinberg::tresult setState(const std::vector<uint8_t>& bytes);
    Steinberg::tresult setState(const std::vector<float>& values) { return setState(floatBytes(values)); }

    // Stereo 44.1 kHz, up to 4096 samples per block, processing on.
    void start(int channels = 2);
    // A further connected pair from the same module, started like start().
    std::unique_ptr<host::PluginInstance> startedInstance();
    // One block of n samples with the buffers' current input and changes;
    // the input changes are emptied afterwards.
    void runBlock(int n);

    std::unique_ptr<host::PluginModule> module;
    std::unique_ptr<host::PluginInstance> instance;
    std::unique_ptr<host::ProcessBuffers> buffers;
};

} // namespace integration
