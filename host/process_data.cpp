/*
 * Builds fixed-size channel storage once, then refills one reusable ProcessData record for each
 * process call. The record points into this object's own vectors and pointer arrays, which are
 * filled once the channel vectors have their size and are never resized afterwards.
 */
#include "process_data.h"

namespace host {

using namespace Steinberg;
using namespace Steinberg::Vst;

// A zero or negative maxSamples becomes 1 and a negative channel count becomes 0; maxSamples_ is
// declared before the channel vectors, so it is already set when they are sized with it.
ProcessBuffers::ProcessBuffers(int32 inputChannels, int32 outputChannels, int32 maxSamples, int32 processMode)
    : maxSamples_(maxSamples > 0 ? maxSamples : 1),
      processMode_(processMode),
      inputs_(static_cast<size_t>(inputChannels > 0 ? inputChannels : 0), std::vector<float>(maxSamples_)),
      outputs_(static_cast<size_t>(outputChannels > 0 ? outputChannels : 0), std::vector<float>(maxSamples_))
{
    for (auto& channel : inputs_)
        inputPtrs_.push_back(channel.data());
    for (auto& channel : outputs_)
        outputPtrs_.push_back(channel.data());
    inputBus_.numChannels = static_cast<int32>(inputs_.size());
    // A side without channels gets no pointer array here and, in prepare, no bus at all.
    inputBus_.channelBuffers32 = inputPtrs_.empty() ? nullptr : inputPtrs_.data();
    outputBus_.numChannels = static_cast<int32>(outputs_.size());
    outputBus_.channelBuffers32 = outputPtrs_.empty() ? nullptr : outputPtrs_.data();
}

ProcessData& ProcessBuffers::prepare(int32 numSamples)
{
    // Output changes are emptied every block, so afterwards they hold only what the processor
    // reported for this block.
    outputChanges_.clear();
    inputBus_.silenceFlags = 0;
    outputBus_.silenceFlags = 0;
    data_.processMode = processMode_;
    data_.symbolicSampleSize = kSample32;
    // Longer blocks are cut to the buffer size: with maxSamples 512, a request for 1024 processes
    // 512 samples.
    data_.numSamples = numSamples < maxSamples_ ? numSamples : maxSamples_;
    data_.numInputs = inputs_.empty() ? 0 : 1;
    data_.numOutputs = outputs_.empty() ? 0 : 1;
    data_.inputs = inputs_.empty() ? nullptr : &inputBus_;
    data_.outputs = outputs_.empty() ? nullptr : &outputBus_;
    data_.inputParameterChanges = &inputChanges_;
    data_.outputParameterChanges = &outputChanges_;
    // No events and no transport context are offered, so the processor sees only audio and
    // parameter changes.
    data_.inputEvents = nullptr;
    data_.outputEvents = nullptr;
    data_.processContext = nullptr;
    return data_;
}

} // namespace host
