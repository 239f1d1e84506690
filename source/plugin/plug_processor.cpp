#include "plugin/plug_processor.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include <base/source/fstreamer.h>
#include <pluginterfaces/base/ibstream.h>
#include <pluginterfaces/vst/ivstparameterchanges.h>

#include "engine/engine.h"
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
    addAudioInput(STR16("AudioInput"), Vst::SpeakerArr::kStereo);
    addAudioOutput(STR16("AudioOutput"), Vst::SpeakerArr::kStereo);
    return kResultOk;
}

tresult PLUGIN_API PlugProcessor::setBusArrangements(Vst::SpeakerArrangement* inputs, int32 numIns,
                                                     Vst::SpeakerArrangement* outputs, int32 numOuts)
{
    if (numIns == 1 && numOuts == 1 && inputs && outputs && inputs[0] == outputs[0])
        return AudioEffect::setBusArrangements(inputs, numIns, outputs, numOuts);
    return kResultFalse;
}

uint32 PLUGIN_API PlugProcessor::getLatencySamples()
{
    return kLatencySamples;
}

tresult PLUGIN_API PlugProcessor::process(Vst::ProcessData& data)
{
    DenormalGuard denormals;
    bool changed = applyIncomingState();
    changed = applyParameterChanges(data) || changed;
    processAudio(data);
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
    appliedGeneration = frame.generation;
    return true;
}

bool PlugProcessor::applyParameterChanges(Vst::ProcessData& data)
{
    Vst::IParameterChanges* changes = data.inputParameterChanges;
    if (!changes)
        return false;
    bool changed = false;
    const int32 queueCount = changes->getParameterCount();
    for (int32 i = 0; i < queueCount; ++i) {
        Vst::IParamValueQueue* queue = changes->getParameterData(i);
        if (!queue)
            continue;
        const int32 pointCount = queue->getPointCount();
        int32 offset = 0;
        Vst::ParamValue value = 0;
        if (pointCount <= 0 || queue->getPoint(pointCount - 1, offset, value) != kResultTrue)
            continue;
        const Vst::ParamID id = queue->getParameterId();
        float v = 0;
        if (id >= static_cast<Vst::ParamID>(paramCount) || !sanitise(value, v))
            continue;
        engine_set_param(engine, static_cast<int32>(id), v, false);
        if (static_cast<int32>(id) == presetParamId)
            changePreset(v, data.outputParameterChanges);
        changed = true;
    }
    return changed;
}

void PlugProcessor::changePreset(float value, Vst::IParameterChanges* outputChanges)
{
    auto report = [outputChanges](int32 id, float v) {
        if (!outputChanges)
            return;
        int32 index = 0;
        if (Vst::IParamValueQueue* queue = outputChanges->addParameterData(static_cast<Vst::ParamID>(id), index))
            queue->addPoint(0, v, index);
    };
    if (engine_get_param(engine, saveParamId) == 0.0f) {
        engine_load_preset(engine, value);
        for (int32 id = 0; id < paramCount; ++id)
            if (id != presetParamId && id != saveParamId)
                report(id, engine_get_param(engine, id));
    } else {
        // "Save" is a one-shot: this change stores, then disarms it.
        engine_store_preset(engine, value);
        engine_set_param(engine, saveParamId, 0.0f, false);
        report(saveParamId, 0.0f);
    }
}

void PlugProcessor::processAudio(Vst::ProcessData& data)
{
    if (data.numSamples <= 0 || data.numInputs <= 0 || data.numOutputs <= 0 || !data.inputs || !data.outputs
        || data.symbolicSampleSize != Vst::kSample32)
        return;
    Vst::AudioBusBuffers& in = data.inputs[0];
    Vst::AudioBusBuffers& out = data.outputs[0];
    if (in.numChannels < 1 || out.numChannels < 1 || !in.channelBuffers32 || !out.channelBuffers32)
        return;

    // A mono bus feeds its one channel to both engine inputs; a mono output
    // takes the engine's left channel only.
    const float* in0 = in.channelBuffers32[0];
    const float* in1 = in.numChannels >= 2 ? in.channelBuffers32[1] : in0;
    float* out0 = out.channelBuffers32[0];
    float* out1 = out.numChannels >= 2 ? out.channelBuffers32[1] : nullptr;
    if (!in0 || !in1 || !out0 || (out.numChannels >= 2 && !out1))
        return;

    const int32 n = data.numSamples;
    if (out1) {
        const float* inputs[2] = {in0, in1};
        float* outputs[2] = {out0, out1};
        engine_process(engine, inputs, outputs, n);
    } else {
        for (int32 pos = 0; pos < n; pos += kScratchSamples) {
            const int32 chunk = std::min(kScratchSamples, n - pos);
            const float* inputs[2] = {in0 + pos, in1 + pos};
            float* outputs[2] = {out0 + pos, scratch};
            engine_process(engine, inputs, outputs, chunk);
        }
    }
    // Channels beyond the engine's two carry nothing of ours.
    for (int32 c = 2; c < out.numChannels; ++c)
        if (out.channelBuffers32[c])
            std::memset(out.channelBuffers32[c], 0, sizeof(float) * static_cast<size_t>(n));
    out.silenceFlags = 0;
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
    for (int32 id = 0; id < paramCount; ++id) {
        const float v = (id == presetParamId || id == saveParamId) ? 0.0f : values[id];
        if (!streamer.writeFloat(v))
            ok = false;
    }
    if (ok)
        for (int32 j = 0; j < presetValueTotal; ++j)
            if (!streamer.writeFloat(values[paramCount + j]))
                ok = false;
    return ok ? kResultOk : kResultFalse;
}

} // namespace HelloWorld
} // namespace Steinberg
