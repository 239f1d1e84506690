/*
 * Drives the VST 3 processor from LV2. setUp makes and sets up the processor, then reads its fresh
 * state for the size and slots. Each run reads atom messages, turns changed control values into
 * parameter changes and may store a pending slot. It then runs the processor straight on the host
 * buffers or in pieces through the bypass crossfade. Finally it writes the slot contents to the
 * notify port.
 */
#include "lv2/lv2_dsp.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>

#include <public.sdk/source/common/memorystream.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>

#include "engine/engine.h"
#include "params/param_spec.h"
#include "plugin/plug_processor.h"
#include "shell/entry.h"
#include "shell/registry.h"

using namespace Steinberg;

namespace trumblex44_lv2 {

namespace {

// What a host that announces nothing is assumed to send at most.
constexpr int32 kDefaultMaxBlock = 4096;

// Scans the null-terminated feature list. A null list, entries without a URI and no match all lead
// to null.
const void* feature(const LV2_Feature* const* features, const char* uri)
{
    for (int i = 0; features && features[i]; ++i)
        if (features[i]->URI && std::strcmp(features[i]->URI, uri) == 0)
            return features[i]->data;
    return nullptr;
}

// The host's maxBlockLength option, when given as a positive 32-bit Int; otherwise
// kDefaultMaxBlock.
int32 announcedMaxBlock(const LV2_Feature* const* features, LV2_URID_Map* map)
{
    const auto* options = static_cast<const LV2_Options_Option*>(feature(features, LV2_OPTIONS__options));
    if (!options || !map)
        return kDefaultMaxBlock;
    const LV2_URID maxKey = map->map(map->handle, LV2_BUF_SIZE__maxBlockLength);
    const LV2_URID intType = map->map(map->handle, LV2_ATOM__Int);
    // An entry whose key and value are both zero ends the options array.
    for (const LV2_Options_Option* o = options; o->key || o->value; ++o)
        if (o->key == maxKey && o->type == intType && o->size == sizeof(int32_t) && o->value) {
            const int32_t frames = *static_cast<const int32_t*>(o->value);
            // A non-positive value is skipped and the scan goes on.
            if (frames > 0)
                return frames;
        }
    return kDefaultMaxBlock;
}

} // namespace

Lv2Dsp* Lv2Dsp::create(double sampleRate, const LV2_Feature* const* features)
{
    // Non-finite rates are rejected before the engine is asked about them.
    if (!std::isfinite(sampleRate) || !engine_rate_supported(sampleRate))
        return nullptr;
    try {
        auto* dsp = new Lv2Dsp();
        if (!dsp->setUp(sampleRate, features)) {
            // The destructor still terminates a component that setUp already made.
            delete dsp;
            return nullptr;
        }
        return dsp;
    } catch (...) {
        return nullptr;
    }
}

bool Lv2Dsp::setUp(double sampleRate, const LV2_Feature* const* features)
{
    if (!initialise_plugin())
        return false;
    // map may stay null; save, restore and both slot-message paths then do nothing.
    mapUris(features);

    if (!bindControlPorts(specs, paramIds))
        return false;
    presetId = get_preset_param_id();
    saveId = get_save_param_id();
    paramCount = get_param_count();

    FUnknown* made = HelloWorld::PlugProcessor::createInstance(nullptr);
    if (!made)
        return false;
    // owned takes over the reference createInstance returned. component and processor hold their
    // own references through the queried interfaces.
    IPtr<FUnknown> unknown = owned(made);
    component = FUnknownPtr<Vst::IComponent>(unknown);
    processor = FUnknownPtr<Vst::IAudioProcessor>(unknown);
    // A failed initialize leaves component set, so the destructor's terminate still runs.
    if (!component || !processor || component->initialize(nullptr) != kResultOk)
        return false;

    Vst::SpeakerArrangement stereo = Vst::SpeakerArr::kStereo;
    Vst::ProcessSetup setup = {Vst::kRealtime, Vst::kSample32, announcedMaxBlock(features, map), sampleRate};
    if (processor->setBusArrangements(&stereo, 1, &stereo, 1) != kResultOk
        || processor->setupProcessing(setup) != kResultOk)
        return false;
    context.sampleRate = sampleRate;
    // Read after setupProcessing. It sizes the bypass delay and is reported on the latency port in
    // every run.
    latency = processor->getLatencySamples();
    if (!bypass.prepare(latency, sampleRate))
        return false;

    // The fresh state gives the size a restored one must have and the
    // factory slots.
    MemoryStream stream;
    // The state holds paramCount floats of values, followed by the slot values.
    if (component->getState(&stream) != kResultOk)
        return false;
    stateSize = static_cast<size_t>(stream.getSize());
    // For example, paramCount 8 and a 200-byte state give 50 floats, so 42 slot values are copied
    // from byte 32 on.
    const size_t floats = stateSize / sizeof(float);
    if (floats < static_cast<size_t>(paramCount))
        return false;
    slots.assign(floats - static_cast<size_t>(paramCount), 0.0f);
    std::memcpy(slots.data(), stream.getData() + paramCount * sizeof(float), slots.size() * sizeof(float));
    slotWidth = get_presetable_count();
    return true;
}

void Lv2Dsp::mapUris(const LV2_Feature* const* features)
{
    // LV2 hands feature data as const void*, but the map is called through a non-const pointer.
    map = static_cast<LV2_URID_Map*>(const_cast<void*>(feature(features, LV2_URID__map)));
    if (!map)
        return;
    auto id = [this](const char* uri) { return map->map(map->handle, uri); };
    urids.chunk = id(LV2_ATOM__Chunk);
    urids.stateKey = id(kStateKey);
    mapSlotMessageUrids(map, urids);
    lv2_atom_forge_init(&forge, map);
}

Lv2Dsp::~Lv2Dsp()
{
    // The processor stops before the component terminates.
    if (active)
        deactivate();
    if (component)
        component->terminate();
}

void Lv2Dsp::connect(uint32_t port, void* data)
{
    // Port numbers outside the description are ignored.
    if (port < kPortCount)
        ports[port] = data;
}

void Lv2Dsp::activate()
{
    // Repeated activation does nothing. Otherwise resend pushes every control in the next run, and
    // firstRun makes the enabled state jump rather than fade.
    if (active)
        return;
    component->setActive(true);
    processor->setProcessing(true);
    bypass.reset();
    context.projectTimeSamples = 0;
    context.continousTimeSamples = 0;
    resend = true;
    firstRun = true;
    active = true;
}

void Lv2Dsp::deactivate()
{
    if (!active)
        return;
    // Stops in the reverse order of activate.
    processor->setProcessing(false);
    component->setActive(false);
    active = false;
}

// --- Audio thread -------------------------------------------------------------------

void Lv2Dsp::gatherControls()
{
    // A host value goes to the processor when it changes, as a VST 3 host
    // sends automation; after a restore every one goes again, so the host's
    // values, not the stored ones, are what sounds.
    for (uint32_t p = 0; p < kControlPortCount; ++p) {
        const auto* port = static_cast<const float*>(ports[p]);
        // An unconnected or non-finite port sends nothing and keeps its last sent value.
        if (!port || !std::isfinite(*port))
            continue;
        const float value = *port;
        if (!resend && value == sent[p])
            continue;
        sent[p] = value;
        // The normalised value is clamped to 0..1 and applied at sample offset 0, from the block's
        // start.
        const float normalised = std::min(1.0f, std::max(0.0f, specs[p]->toNormalized(value)));
        changes.add(static_cast<Vst::ParamID>(paramIds[p]), 0, normalised);
    }
    resend = false;
}

void Lv2Dsp::callProcess(const float* const* in, float* const* out, uint32_t frames)
{
    Vst::AudioBusBuffers inputBus = {};
    inputBus.numChannels = 2;
    inputBus.channelBuffers32 = const_cast<float**>(in);
    Vst::AudioBusBuffers outputBus = {};
    outputBus.numChannels = 2;
    outputBus.channelBuffers32 = const_cast<float**>(out);

    Vst::ProcessData data;
    data.processMode = Vst::kRealtime;
    data.symbolicSampleSize = Vst::kSample32;
    data.numSamples = static_cast<int32>(frames);
    // A zero-frame call carries no buses, only the queued parameter changes (storePendingSlot
    // relies on this).
    data.numInputs = frames > 0 ? 1 : 0;
    data.numOutputs = frames > 0 ? 1 : 0;
    data.inputs = &inputBus;
    data.outputs = &outputBus;
    data.inputParameterChanges = &changes;
    data.outputParameterChanges = &outputChanges;
    data.processContext = &context;
    processor->process(data);
    // Cleared after every call, so each queued change reaches the processor once.
    changes.clear();
    outputChanges.clear();
    // Zero-frame calls leave the timeline where it is.
    context.projectTimeSamples += frames;
    context.continousTimeSamples += frames;
}

void Lv2Dsp::processDirect(uint32_t frames)
{
    const float* in[2] = {static_cast<const float*>(ports[kInLeft]), static_cast<const float*>(ports[kInRight])};
    float* out[2] = {static_cast<float*>(ports[kOutLeft]), static_cast<float*>(ports[kOutRight])};
    // Remembered before process, because the host may give the same memory for input and output.
    bypass.remember(in, frames);
    callProcess(in, out, frames);
}

void Lv2Dsp::processThroughBypass(uint32_t frames)
{
    const auto* inL = static_cast<const float*>(ports[kInLeft]);
    const auto* inR = static_cast<const float*>(ports[kInRight]);
    auto* outL = static_cast<float*>(ports[kOutLeft]);
    auto* outR = static_cast<float*>(ports[kOutRight]);
    for (uint32_t done = 0; done < frames;) {
        // The block goes in pieces of at most kPiece frames; 300 frames become 128, 128 and 44.
        // Each piece's input is copied, so mix never reads memory the processor wrote.
        const uint32_t n = std::min(kPiece, frames - done);
        std::memcpy(inputCopy[0], inL + done, n * sizeof(float));
        std::memcpy(inputCopy[1], inR + done, n * sizeof(float));
        const float* in[2] = {inputCopy[0], inputCopy[1]};
        float* out[2] = {outL + done, outR + done};
        callProcess(in, out, n);
        bypass.mix(in, out, n);
        done += n;
    }
}

void Lv2Dsp::run(uint32_t frames)
{
    // The latency port is written even while inactive.
    if (auto* port = static_cast<float*>(ports[kLatency]))
        *port = static_cast<float>(latency);
    readControlMessages();
    const bool audio = ports[kInLeft] && ports[kInRight] && ports[kOutLeft] && ports[kOutRight];
    // Without activation, audio ports or frames, the notify port still gets its sequence, with
    // slot contents when due.
    if (!active || !audio || frames == 0) {
        writeSlotContents();
        return;
    }
    gatherControls();
    // This runs after gatherControls, so the host's current values are queued ahead of the store's
    // first call.
    if (storeSlot > 0)
        storePendingSlot();
    if (const auto* enabled = static_cast<const float*>(ports[kEnabled]))
        bypass.setEnabled(!(*enabled < 0.5f), firstRun);
    firstRun = false;
    if (bypass.passesProcessed())
        processDirect(frames);
    else
        processThroughBypass(frames);
    writeSlotContents();
}

} // namespace trumblex44_lv2
