// Processing, and the set-up changes that must never pull memory or the
// processor from under a running block.
#include "sdk/vst2_wrapper.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <new>
#include <thread>

namespace Steinberg {
namespace Vst {

namespace {

// Larger blocks are refused: no host needs them, and the buffers stay small.
constexpr VstIntPtr kMaxBlockSize = 65536;

// How long a flush waits for a running audio thread to apply the changes
// itself before it applies them in its place.
constexpr auto kFlushPatience = std::chrono::milliseconds(100);

// Longer than any block period hosts use: a host that sent no block for
// this long has stopped calling.
constexpr int64 kStoppedAfterNanos = 250 * 1000 * 1000;

int64 steadyNanos()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

// --- Set-up changes (main threads) ---------------------------------------------------

bool Vst2Wrapper::allocateBuffers(VstIntPtr frames, std::vector<float>& newSilence, std::vector<float>& newScratch)
{
    try {
        newSilence.assign(static_cast<size_t>(frames), 0.f);
        newScratch.assign(static_cast<size_t>(frames), 0.f);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

void Vst2Wrapper::applySetup()
{
    ProcessSetup setup = {kRealtime, kSample32, maxBlockSize, sampleRate};
    const bool refused = processor->setupProcessing(setup) != kResultOk;
    if (refused && !dryOnly.load()) {
        std::fill(dryDelay.begin(), dryDelay.end(), 0.f);
        dryPosition = 0;
    }
    dryOnly.store(refused, std::memory_order_release);
    processContext = {};
    processContext.sampleRate = sampleRate;
}

void Vst2Wrapper::setSampleRate(double rate)
{
    if (!(rate > 0.) || !std::isfinite(rate))
        return;
    Vst2MainGateLock lock(gate);
    sampleRate = rate;
    if (active) {
        suspend();
        resume();
    } else {
        applySetup();
    }
}

VstIntPtr Vst2Wrapper::setBlockSize(VstIntPtr size)
{
    if (size <= 0 || size > kMaxBlockSize)
        return 0;
    // Allocated before and freed after the gate: the audio thread only ever
    // sees whole buffers, and waits for neither.
    std::vector<float> newSilence;
    std::vector<float> newScratch;
    if (!allocateBuffers(size, newSilence, newScratch))
        return 0;
    Vst2MainGateLock lock(gate);
    silence.swap(newSilence);
    scratch.swap(newScratch);
    maxBlockSize = static_cast<int32>(size);
    if (active) {
        suspend();
        resume();
    } else {
        applySetup();
    }
    return 0;
}

void Vst2Wrapper::setMains(bool on)
{
    Vst2MainGateLock lock(gate);
    if (on)
        resume();
    else
        suspend();
}

// The callers hold the gate (or are the only thread left).
void Vst2Wrapper::resume()
{
    if (active)
        return;
    applySetup();
    component->setActive(true);
    active = true;
    record.effect.initialDelay = static_cast<t_fstInt32>(processor->getLatencySamples());
    const auto latency = static_cast<size_t>(std::max<t_fstInt32>(record.effect.initialDelay, 0));
    if (latency != dryLatency) {
        dryDelay.assign(latency * static_cast<size_t>(outputChannels), 0.f);
        dryLatency = latency;
        dryPosition = 0;
    }
    startProcessing();
}

void Vst2Wrapper::suspend()
{
    stopProcessing();
    if (active) {
        component->setActive(false);
        active = false;
    }
}

void Vst2Wrapper::startProcessing()
{
    if (!active || processing.load())
        return;
    processor->setProcessing(true);
    processing.store(true, std::memory_order_release);
}

void Vst2Wrapper::stopProcessing()
{
    if (!processing.load())
        return;
    processing.store(false, std::memory_order_release);
    processor->setProcessing(false);
}

// --- Audio thread -------------------------------------------------------------------

void Vst2Wrapper::outputSilence(float** outputs, int frames) const
{
    for (int32 c = 0; outputs && c < outputChannels; ++c)
        if (outputs[c])
            std::memset(outputs[c], 0, sizeof(float) * static_cast<size_t>(frames));
}

void Vst2Wrapper::outputDry(float** inputs, float** outputs, int frames)
{
    const size_t length = dryLatency;
    const auto count = static_cast<size_t>(frames);
    for (int32 c = 0; c < outputChannels; ++c) {
        const float* in = inputs && c < inputChannels ? inputs[c] : nullptr;
        float* out = outputs ? outputs[c] : nullptr;
        float* line = dryDelay.data() + static_cast<size_t>(c) * length;
        size_t position = dryPosition;
        for (size_t n = 0; n < count; ++n) {
            // Read before written: hosts may process in place.
            const float x = in ? in[n] : 0.f;
            float y = x;
            if (length > 0) {
                y = line[position];
                line[position] = x;
                position = position + 1 == length ? 0 : position + 1;
            }
            if (out)
                out[n] = y;
        }
    }
    if (length > 0)
        dryPosition = (dryPosition + count % length) % length;
}

ProcessData Vst2Wrapper::makeProcessData(AudioBusBuffers& inputBus, AudioBusBuffers& outputBus)
{
    inputBus.numChannels = inputChannels;
    inputBus.silenceFlags = 0;
    inputBus.channelBuffers32 = inputPointers.data();
    outputBus.numChannels = outputChannels;
    outputBus.silenceFlags = 0;
    outputBus.channelBuffers32 = outputPointers.data();

    ProcessData data;
    data.processMode = kRealtime;
    data.symbolicSampleSize = kSample32;
    data.numSamples = 0;
    data.numInputs = inputChannels > 0 ? 1 : 0;
    data.numOutputs = outputChannels > 0 ? 1 : 0;
    data.inputs = &inputBus;
    data.outputs = &outputBus;
    data.inputParameterChanges = &inputChanges;
    data.outputParameterChanges = &outputChanges;
    data.processContext = &processContext;
    return data;
}

void Vst2Wrapper::processReplacing(float** inputs, float** outputs, int frames)
{
    if (frames <= 0)
        return;
    lastBlockTime.store(steadyNanos(), std::memory_order_release);
    // A set-up change or a state load is under way: this block is silence.
    if (!gate.enterAudio()) {
        outputSilence(outputs, frames);
        return;
    }
    struct Leave {
        Vst2AudioGate& gate;
        ~Leave() { gate.leaveAudio(); }
    } leave{gate};

    // Not switched on yet (or switched off): silence, and the host's
    // parameter values wait in the queue for the first real block.
    if (!processing.load(std::memory_order_acquire)) {
        outputSilence(outputs, frames);
        return;
    }

    if (dryOnly.load(std::memory_order_acquire)) {
        // Values still reach the processor's state, without its audio.
        applyChangesWithoutAudio();
        outputDry(inputs, outputs, frames);
        return;
    }

    AudioBusBuffers inputBus;
    AudioBusBuffers outputBus;
    ProcessData data = makeProcessData(inputBus, outputBus);
    // Hosts may exceed the block size they announced: cut into pieces.
    for (int32 done = 0; done < frames;) {
        const int32 count = std::min<int32>(frames - done, maxBlockSize);
        for (int32 c = 0; c < inputChannels; ++c) {
            float* channel = inputs ? inputs[c] : nullptr;
            inputPointers[static_cast<size_t>(c)] = channel ? channel + done : silence.data();
        }
        for (int32 c = 0; c < outputChannels; ++c) {
            float* channel = outputs ? outputs[c] : nullptr;
            outputPointers[static_cast<size_t>(c)] = channel ? channel + done : scratch.data();
        }
        processPiece(data, count);
        done += count;
    }
}

void Vst2Wrapper::processPiece(ProcessData& data, int32 frames)
{
    data.numSamples = 0;
    applyQueuedChanges(data);
    data.numSamples = frames;
    callProcess(data);
    processContext.projectTimeSamples += frames;
    processContext.continousTimeSamples += frames;
}

void Vst2Wrapper::applyQueuedChanges(ProcessData& data)
{
    inputChanges.clear();
    // A processor applies one value per parameter and call; when a parameter
    // changes again (Save, then a preset, then Save ...), what came before
    // goes first in a call of its own, so order holds.
    toProcessor.drain([&](int32 index, float value) {
        const ParamID id = paramIds[static_cast<size_t>(index)];
        if (inputChanges.find(id)) {
            const int32 frames = data.numSamples;
            data.numSamples = 0;
            callProcess(data);
            data.numSamples = frames;
        }
        inputChanges.add(id, 0, value);
    });
    if (bypassOwed.exchange(false, std::memory_order_acquire))
        inputChanges.add(bypassId, 0, bypassValue.load(std::memory_order_relaxed));
}

void Vst2Wrapper::callProcess(ProcessData& data)
{
    outputChanges.clear();
    processor->process(data);
    inputChanges.clear();
    takeOutputChanges();
}

void Vst2Wrapper::takeOutputChanges()
{
    for (int32 q = 0; q < outputChanges.getParameterCount(); ++q) {
        IParamValueQueue* queue = outputChanges.getParameterData(q);
        const int32 points = queue ? queue->getPointCount() : 0;
        int32 offset = 0;
        ParamValue value = 0;
        const int32 index = indexOf(queue->getParameterId());
        // A value the host or the editor posted after this block began wins:
        // the processor takes it next, and the mirror must not hide it.
        if (points > 0 && queue->getPoint(points - 1, offset, value) == kResultTrue && std::isfinite(value)
            && !toProcessor.waiting(index))
            values.fromProcessor(index, static_cast<float>(value));
    }
    outputChanges.clear();
}

// --- Flush (main threads) -------------------------------------------------------------

void Vst2Wrapper::flushChanges()
{
    // While blocks come, the audio thread applies the changes itself: wait
    // for it rather than silence one of its blocks.
    if (processing.load(std::memory_order_acquire)) {
        const auto deadline = std::chrono::steady_clock::now() + kFlushPatience;
        while (std::chrono::steady_clock::now() < deadline) {
            if (toProcessor.empty() && !bypassOwed.load(std::memory_order_acquire) && !gate.audioInside())
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    Vst2MainGateLock lock(gate);
    applyChangesWithoutAudio();
}

bool Vst2Wrapper::blocksComing() const
{
    return processing.load(std::memory_order_acquire)
           && steadyNanos() - lastBlockTime.load(std::memory_order_acquire) < kStoppedAfterNanos;
}

void Vst2Wrapper::applyChangesWhileIdle()
{
    if ((toProcessor.empty() && !bypassOwed.load(std::memory_order_acquire)) || blocksComing()
        || !gate.tryLockMain())
        return;
    applyChangesWithoutAudio();
    gate.unlockMain();
}

void Vst2Wrapper::applyChangesWithoutAudio()
{
    if (toProcessor.empty() && !bypassOwed.load(std::memory_order_acquire))
        return;
    AudioBusBuffers inputBus;
    AudioBusBuffers outputBus;
    ProcessData data = makeProcessData(inputBus, outputBus);
    data.numInputs = 0;
    data.numOutputs = 0;
    applyQueuedChanges(data);
    callProcess(data);
}

} // namespace Vst
} // namespace Steinberg
