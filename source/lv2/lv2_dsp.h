// The LV2 face's DSP: an adapter that drives the plug-in's processor through
// its VST 3 interfaces, as a VST 3 host would, so the sound, the state and
// the preset slots are the processor's own.
//
// Threads. instantiate, activate, deactivate, restore and cleanup never run
// beside run() (LV2's instantiation class); save may, and the processor's
// getState is safe beside process(). run() touches only its own members and
// the processor: it never allocates, locks or calls the system.
#pragma once

#include <cstdint>
#include <vector>

#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/core/lv2.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <pluginterfaces/base/smartpointer.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivstprocesscontext.h>

#include "plugin/bypass_fade.h"
#include "lv2/lv2_ports.h"
#include "lv2/lv2_slot_urids.h"
#include "lv2/lv2_uris.h"
#include "sdk/parameterchanges.h"

class CParamSpec;

namespace trumblex44_lv2 {

class Lv2Dsp {
public:
    // Null when the rate is one the modules cannot run at, or the processor
    // cannot be made or set up.
    static Lv2Dsp* create(double sampleRate, const LV2_Feature* const* features);
    ~Lv2Dsp();

    void connect(uint32_t port, void* data);
    void activate();
    void deactivate();
    void run(uint32_t frames);

    LV2_State_Status save(LV2_State_Store_Function store, LV2_State_Handle handle);
    LV2_State_Status restore(LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle);

private:
    Lv2Dsp() = default;
    bool setUp(double sampleRate, const LV2_Feature* const* features);
    void mapUris(const LV2_Feature* const* features);

    // Audio thread.
    void gatherControls();
    void readControlMessages();
    void storePendingSlot();
    void writeSlotContents();
    // Bytes of the slot message's atom, unpadded.
    uint32_t slotMessageSize() const;
    void callProcess(const float* const* in, float* const* out, uint32_t frames);
    void processDirect(uint32_t frames);
    void processThroughBypass(uint32_t frames);

    Steinberg::IPtr<Steinberg::Vst::IComponent> component;
    Steinberg::IPtr<Steinberg::Vst::IAudioProcessor> processor;
    bool active = false;
    bool firstRun = true;

    void* ports[kPortCount] = {};
    const CParamSpec* specs[kControlPortCount] = {};
    int32_t paramIds[kControlPortCount] = {};
    float sent[kControlPortCount] = {};
    bool resend = true;
    int32_t presetId = -1;
    int32_t saveId = -1;

    Steinberg::Vst::ParameterChanges changes{16};
    Steinberg::Vst::ParameterChanges outputChanges{16};
    Steinberg::Vst::ProcessContext context = {};
    uint32_t latency = 0;
    Steinberg::HelloWorld::BypassFade bypass;

    // The pieces the bypass path works in: copies of the input, so the
    // host may hand the same memory in and out.
    static constexpr uint32_t kPiece = 128;
    float inputCopy[2][kPiece] = {};

    // The component state's size, and the preset slots as the processor
    // holds them (normalised), mirrored for the UI.
    size_t stateSize = 0;
    int32_t paramCount = 0;
    std::vector<float> slots;
    int32_t slotWidth = 0;
    int32_t storeSlot = 0;
    bool slotsChanged = true;

    LV2_URID_Map* map = nullptr;
    struct Urids : SlotMessageUrids {
        LV2_URID chunk = 0;
        LV2_URID stateKey = 0;
    } urids;
    LV2_Atom_Forge forge = {};
};

} // namespace trumblex44_lv2
