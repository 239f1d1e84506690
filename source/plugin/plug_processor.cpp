#include "plugin/plug_processor.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

#include <base/source/fstreamer.h>
#include <pluginterfaces/base/ibstream.h>
#include <pluginterfaces/vst/ivstparameterchanges.h>

#include "engine/engine.h"
#include "params/param_spec.h"
#include "plugin/bypass_param.h"
#include "plugin/denormal_guard.h"

namespace Steinberg {
namespace HelloWorld {

namespace {

// The engine's output lags its input by one 128-sample block.
constexpr uint32 kLatencySamples = 128;

// Host values are untrusted: non-finite ones are dropped, the rest clamped.
bool sanitise(double value, float& result)
{
    if (!std::isfinite(value))
        return false;
    result = static_cast<float>(std::min(1.0, std::max(0.0, value)));
    return true;
}

} // namespace

PlugProcessor::PlugProcessor()
{
    engine = engine_create();
    engine_apply_defaults(engine);

    inputCount = get_input_count();
    outputCount = get_output_count();
    presetParamId = get_preset_param_id();
    saveParamId = get_save_param_id();
    paramCount = std::min(get_param_count(), kMaxParams);
    presetValueTotal = std::min(get_preset_value_total(), StateFrame::kCapacity - paramCount);
    if (!has_presetable_params()) {
        presetParamId = -1;
        saveParamId = -1;
        presetValueTotal = 0;
    }

    // Without room for the bypass the processor is of no use either.
    if (!bypass.prepare(kLatencySamples, 44100.0)) {
        engine_destroy(engine);
        engine = nullptr;
    }

    FUID controllerCid;
    if (controllerCid.fromString(get_controller_cid()))
        setControllerClass(controllerCid);

    // The state getState reports until the first block runs.
    publishSnapshot();
    snapshots.fetch();
}

PlugProcessor::~PlugProcessor()
{
    engine_destroy(engine);
}

FUnknown* PlugProcessor::createInstance(void* /*context*/)
{
    // A processor whose engine could not be built (memory ran out) is of no
    // use: it is freed and nothing is made.
    auto* processor = new (std::nothrow) PlugProcessor();
    if (processor && !processor->engine) {
        processor->release();
        return nullptr;
    }
    return processor ? static_cast<Vst::IAudioProcessor*>(processor) : nullptr;
}

tresult PLUGIN_API PlugProcessor::initialize(FUnknown* context)
{
    if (AudioEffect::initialize(context) != kResultOk)
        return kResultFalse;
    // Memory running out is an error for the host, never an exception.
    try {
        addAudioInput(STR16("AudioInput"), Vst::SpeakerArr::kStereo);
        addAudioOutput(STR16("AudioOutput"), Vst::SpeakerArr::kStereo);
    } catch (...) {
        terminate();
        return kOutOfMemory;
    }
    return kResultOk;
}

tresult PLUGIN_API PlugProcessor::setBusArrangements(Vst::SpeakerArrangement* inputs, int32 numIns,
                                                     Vst::SpeakerArrangement* outputs, int32 numOuts)
{
    // The engine makes two channels: more would come out silent.
    if (numIns == 1 && numOuts == 1 && inputs && outputs && inputs[0] == outputs[0]
        && (inputs[0] == Vst::SpeakerArr::kMono || inputs[0] == Vst::SpeakerArr::kStereo))
        return AudioEffect::setBusArrangements(inputs, numIns, outputs, numOuts);
    return kResultFalse;
}

uint32 PLUGIN_API PlugProcessor::getLatencySamples()
{
    return kLatencySamples;
}

tresult PLUGIN_API PlugProcessor::setupProcessing(Vst::ProcessSetup& setup)
{
    // While active, process may run on another thread: the engine's rate
    // must not change under it.
    if (active.load() || processing.load())
        return kResultFalse;
    if (!engine_rate_supported(setup.sampleRate) || setup.maxSamplesPerBlock <= 0)
        return kInvalidArgument;
    const tresult result = AudioEffect::setupProcessing(setup);
    if (result != kResultOk)
        return result;
    if (!bypass.prepare(kLatencySamples, setup.sampleRate))
        return kOutOfMemory;
    engine_set_sample_rate(engine, setup.sampleRate);
    tailSamples.store(engine_tail_samples(engine), std::memory_order_relaxed);
    return kResultOk;
}

uint32 PLUGIN_API PlugProcessor::getTailSamples()
{
    return tailSamples.load(std::memory_order_relaxed);
}

tresult PLUGIN_API PlugProcessor::setActive(TBool state)
{
    const tresult result = AudioEffect::setActive(state);
    if (result == kResultOk)
        active.store(state != 0);
    if (result == kResultOk && state)
        bypassJumps.store(true);
    return result;
}

tresult PLUGIN_API PlugProcessor::setProcessing(TBool state)
{
    processing.store(state != 0);
    return AudioEffect::setProcessing(state);
}

tresult PLUGIN_API PlugProcessor::process(Vst::ProcessData& data)
{
    DenormalGuard denormals;
    bool changed = applyIncomingState();
    takeBypass(data);
    automation.open(data.inputParameterChanges, paramCount, presetParamId, saveParamId);
    if (!processAudio(data, changed))
        changed = applyPoints(std::numeric_limits<int32>::max(), data) || changed;
    if (changed)
        publishSnapshot();
    return kResultOk;
}

bool PlugProcessor::applyIncomingState()
{
    if (!incoming.fetch())
        return false;
    const StateFrame& frame = incoming.readSlot();
    for (int32 id = 0; id < paramCount; ++id)
        if (frame.valid[id])
            engine_set_param(engine, id, frame.values[id], false);
    for (int32 j = 0; j < presetValueTotal; ++j)
        if (frame.valid[paramCount + j])
            engine_set_preset_value(engine, j, frame.values[paramCount + j]);
    presetSwitch.restored();
    appliedGeneration = frame.generation;
    return true;
}

bool PlugProcessor::applyPoints(int32 limit, Vst::ProcessData& data)
{
    bool changed = false;
    AutomationCursor::Point point = {};
    while (automation.next(limit, point)) {
        float v = 0;
        if (!sanitise(point.value, v))
            continue;
        if (point.id == presetParamId) {
            changePreset(v, point.offset, data);
        } else {
            if (point.id == saveParamId)
                presetSwitch.saveWritten(engine_get_param(engine, saveParamId), v);
            engine_set_param(engine, point.id, v, false);
            reportOverride(point.id, v, point.offset, data);
        }
        changed = true;
    }
    return changed;
}

void PlugProcessor::changePreset(float value, int32 offset, Vst::ProcessData& data)
{
    Vst::IParameterChanges* outputChanges = data.outputParameterChanges;
    // Reported where it happened, inside the block the host gave.
    const int32 at = std::max(0, std::min(offset, data.numSamples - 1));
    auto report = [outputChanges, at](int32 id, float v) {
        if (!outputChanges)
            return;
        int32 index = 0;
        if (Vst::IParamValueQueue* queue = outputChanges->addParameterData(static_cast<Vst::ParamID>(id), index))
            queue->addPoint(at, v, index);
    };
    const CParamSpec* preset = get_param_spec(presetParamId);
    const PresetSwitch::Action action =
        preset ? presetSwitch.presetWritten(*preset, engine_get_param(engine, presetParamId), value,
                                            engine_get_param(engine, saveParamId))
               : PresetSwitch::Action::none;
    engine_set_param(engine, presetParamId, value, false);
    if (action == PresetSwitch::Action::load) {
        engine_load_preset(engine, value);
        for (int32 id = 0; id < paramCount; ++id)
            if (id != presetParamId && id != saveParamId)
                report(id, engine_get_param(engine, id));
    } else if (action == PresetSwitch::Action::store) {
        // "Save" is a one-shot: this change stores, then disarms it.
        engine_store_preset(engine, value);
        engine_set_param(engine, saveParamId, 0.0f, false);
        report(saveParamId, 0.0f);
    }
}

void PlugProcessor::reportOverride(int32 id, float value, int32 offset, Vst::ProcessData& data)
{
    // A host value after a preset load in the same block is what the sound
    // uses: the host must not be left with the preset's value as the last word.
    Vst::IParameterChanges* outputChanges = data.outputParameterChanges;
    if (!outputChanges)
        return;
    for (int32 i = 0; i < outputChanges->getParameterCount(); ++i) {
        Vst::IParamValueQueue* queue = outputChanges->getParameterData(i);
        if (!queue || queue->getParameterId() != static_cast<Vst::ParamID>(id))
            continue;
        int32 index = 0;
        queue->addPoint(std::max(0, std::min(offset, data.numSamples - 1)), value, index);
        return;
    }
}

bool PlugProcessor::processAudio(Vst::ProcessData& data, bool& changed)
{
    if (data.numSamples <= 0 || data.numOutputs <= 0 || !data.outputs
        || data.symbolicSampleSize != Vst::kSample32)
        return false;
    Vst::AudioBusBuffers& out = data.outputs[0];
    if (out.numChannels < 1 || !out.channelBuffers32)
        return false;

    // What the host left out is silence; a mono bus feeds its one channel
    // to both engine inputs and takes the engine's left output.
    const float* in0 = nullptr;
    const float* in1 = nullptr;
    if (data.numInputs > 0 && data.inputs && data.inputs[0].numChannels >= 1 && data.inputs[0].channelBuffers32) {
        const Vst::AudioBusBuffers& in = data.inputs[0];
        in0 = in.channelBuffers32[0];
        in1 = in.numChannels >= 2 ? in.channelBuffers32[1] : in0;
    }
    float* out0 = out.channelBuffers32[0];
    float* out1 = out.numChannels >= 2 ? out.channelBuffers32[1] : nullptr;

    // Cut at the engine's block boundaries: the points of each engine block
    // apply before the piece that completes it.
    const int32 n = data.numSamples;
    for (int32 pos = 0; pos < n;) {
        const int32 end = std::min(n, pos + std::min(engine_block_room(engine), kPieceSamples));
        changed = applyPoints(end == n ? std::numeric_limits<int32>::max() : end, data) || changed;
        const float* inputs[2] = {in0 ? in0 + pos : silence, in1 ? in1 + pos : silence};
        float* outputs[2] = {out0 ? out0 + pos : discard[0], out1 ? out1 + pos : discard[1]};
        processPiece(inputs, outputs, end - pos);
        pos = end;
    }

    // Channels and buses beyond the engine's two carry nothing of ours.
    for (int32 b = 0; b < data.numOutputs; ++b) {
        Vst::AudioBusBuffers& bus = data.outputs[b];
        bus.silenceFlags = 0;
        if (!bus.channelBuffers32)
            continue;
        for (int32 c = 0; c < bus.numChannels; ++c) {
            float* channel = bus.channelBuffers32[c];
            if (!channel)
                continue;
            if (b > 0 || c >= 2)
                std::memset(channel, 0, sizeof(float) * static_cast<size_t>(n));
            if (c < 64 && std::all_of(channel, channel + n, [](float x) { return x == 0.0f; }))
                bus.silenceFlags |= uint64(1) << c;
        }
    }
    return true;
}

void PlugProcessor::takeBypass(Vst::ProcessData& data)
{
    bool found = false;
    if (Vst::IParameterChanges* changes = data.inputParameterChanges) {
        for (int32 i = 0; i < changes->getParameterCount(); ++i) {
            Vst::IParamValueQueue* queue = changes->getParameterData(i);
            if (!queue || queue->getParameterId() != kBypassParamId || queue->getPointCount() <= 0)
                continue;
            int32 offset = 0;
            Vst::ParamValue value = 0;
            if (queue->getPoint(queue->getPointCount() - 1, offset, value) == kResultTrue && std::isfinite(value)) {
                bypassed = value >= 0.5;
                found = true;
            }
        }
    }
    const bool jump = bypassJumps.exchange(false, std::memory_order_relaxed);
    if (found || jump)
        bypass.setEnabled(!bypassed, jump);
}

void PlugProcessor::processPiece(const float* const* inputs, float* const* outputs, int32 count)
{
    if (bypass.passesProcessed()) {
        bypass.remember(inputs, static_cast<uint32_t>(count));
        engine_process(engine, inputs, outputs, count);
        return;
    }
    // The engine may write over its input (in-place hosts): the dry path
    // takes a copy first.
    for (int c = 0; c < 2; ++c)
        std::memcpy(bypassInput[c], inputs[c], sizeof(float) * static_cast<size_t>(count));
    const float* dry[2] = {bypassInput[0], bypassInput[1]};
    engine_process(engine, dry, outputs, count);
    bypass.mix(dry, outputs, static_cast<uint32_t>(count));
}

void PlugProcessor::publishSnapshot()
{
    StateFrame& frame = snapshots.writeSlot();
    frame.generation = appliedGeneration;
    for (int32 id = 0; id < paramCount; ++id)
        frame.values[id] = engine_get_param(engine, id);
    for (int32 j = 0; j < presetValueTotal; ++j)
        frame.values[paramCount + j] = engine_get_preset_value(engine, j);
    snapshots.publish();
    tailSamples.store(engine_tail_samples(engine), std::memory_order_relaxed);
}

void PlugProcessor::currentState(float* values)
{
    snapshots.fetch();
    const StateFrame& snapshot = snapshots.readSlot();
    const int32 total = paramCount + presetValueTotal;
    std::copy(snapshot.values, snapshot.values + total, values);
    // Once the audio thread has applied the newest state, nothing is pending;
    // until then what setState received overrides the older snapshot.
    if (snapshot.generation == setGeneration) {
        std::fill(pending.valid, pending.valid + total, false);
        return;
    }
    for (int32 k = 0; k < total; ++k)
        if (pending.valid[k])
            values[k] = pending.values[k];
}

tresult PLUGIN_API PlugProcessor::setState(IBStream* state)
{
    if (!state)
        return kResultFalse;
    std::lock_guard<std::mutex> lock(stateMutex);

    float read[StateFrame::kCapacity];
    bool got[StateFrame::kCapacity] = {};
    IBStreamer streamer(state, kLittleEndian);
    bool ok = true;
    auto readValue = [&](int32 k) {
        float v = 0;
        if (!streamer.readFloat(v)) {
            ok = false;
            return;
        }
        got[k] = sanitise(v, read[k]);
    };
    for (int32 id = 0; id < paramCount; ++id)
        readValue(id);
    // The preset store is left alone when the parameter part is incomplete.
    if (ok)
        for (int32 j = 0; j < presetValueTotal; ++j)
            readValue(paramCount + j);

    // The audio thread applies it at its next block; until then getState
    // reports it from here. Values not yet applied stay in the hand-over.
    float current[StateFrame::kCapacity];
    currentState(current);
    const int32 total = paramCount + presetValueTotal;
    for (int32 k = 0; k < total; ++k) {
        if (got[k]) {
            pending.values[k] = read[k];
            pending.valid[k] = true;
        }
    }
    pending.generation = ++setGeneration;
    incoming.writeSlot() = pending;
    incoming.publish();
    return ok ? kResultOk : kResultFalse;
}

tresult PLUGIN_API PlugProcessor::getState(IBStream* state)
{
    if (!state)
        return kResultFalse;
    std::lock_guard<std::mutex> lock(stateMutex);

    float values[StateFrame::kCapacity];
    currentState(values);
    IBStreamer streamer(state, kLittleEndian);
    bool ok = true;
    // Preset and Save as they stand: a host that writes back what it read
    // after restoring this must find them in place, or it would load a slot.
    for (int32 id = 0; id < paramCount; ++id)
        if (!streamer.writeFloat(values[id]))
            ok = false;
    if (ok)
        for (int32 j = 0; j < presetValueTotal; ++j)
            if (!streamer.writeFloat(values[paramCount + j]))
                ok = false;
    return ok ? kResultOk : kResultFalse;
}

} // namespace HelloWorld
} // namespace Steinberg
