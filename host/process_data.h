// The buffers and records of one IAudioProcessor::process call: one input and
// one output bus of 32-bit float channels, and the two parameter change lists.
#pragma once

#include <vector>

#include <pluginterfaces/vst/ivstaudioprocessor.h>

#include "param_changes.h"

namespace host {

class ProcessBuffers {
public:
    // processMode goes into every record: the one the processor was set up with.
    ProcessBuffers(Steinberg::int32 inputChannels, Steinberg::int32 outputChannels,
                   Steinberg::int32 maxSamples, Steinberg::int32 processMode = Steinberg::Vst::kRealtime);

    float* input(Steinberg::int32 channel) { return inputs_[channel].data(); }
    float* output(Steinberg::int32 channel) { return outputs_[channel].data(); }
    Steinberg::int32 maxSamples() const { return maxSamples_; }

    ParamChanges& inputChanges() { return inputChanges_; }
    ParamChanges& outputChanges() { return outputChanges_; }

    // The record for a block of numSamples (at most maxSamples): output
    // changes are emptied; input changes are handed over as they stand.
    Steinberg::Vst::ProcessData& prepare(Steinberg::int32 numSamples);
    Steinberg::Vst::ProcessData& data() { return data_; }

private:
    Steinberg::int32 maxSamples_;
    Steinberg::int32 processMode_;
    std::vector<std::vector<float>> inputs_;
    std::vector<std::vector<float>> outputs_;
    std::vector<float*> inputPtrs_;
    std::vector<float*> outputPtrs_;
    Steinberg::Vst::AudioBusBuffers inputBus_ = {};
    Steinberg::Vst::AudioBusBuffers outputBus_ = {};
    ParamChanges inputChanges_;
    ParamChanges outputChanges_;
    Steinberg::Vst::ProcessData data_ = {};
};

} // namespace host
