// The plug-in's audio component: one engine, one stereo bus each way, the
// "Preset"/"Save" logic and the component state.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "plugin/automation_cursor.h"
#include "plugin/bypass_fade.h"
#include "plugin/preset_switch.h"
#include "plugin/triple_buffer.h"
#include "sdk/vstaudioeffect.h"
#include "shell/registry.h"

struct audio_engine_t;

namespace Steinberg {
namespace HelloWorld {

// Parameter values and preset store as they travel between the state
// thread and the audio thread.
struct StateFrame {
    static constexpr int32_t kCapacity = kMaxParams * 5;
    uint32_t generation;
    float values[kCapacity];
    bool valid[kCapacity];
};

class PlugProcessor : public Vst::AudioEffect {
public:
    PlugProcessor();
    ~PlugProcessor() override;

    static FUnknown* createInstance(void* context);

    tresult PLUGIN_API initialize(FUnknown* context) SMTG_OVERRIDE;
    tresult PLUGIN_API setBusArrangements(Vst::SpeakerArrangement* inputs, int32 numIns,
                                          Vst::SpeakerArrangement* outputs, int32 numOuts) SMTG_OVERRIDE;
    uint32 PLUGIN_API getLatencySamples() SMTG_OVERRIDE;
    // Refused while active, and for rates or block sizes the engine cannot
    // run at; the set-up in force stays.
    tresult PLUGIN_API setupProcessing(Vst::ProcessSetup& setup) SMTG_OVERRIDE;
    tresult PLUGIN_API setActive(TBool state) SMTG_OVERRIDE;
    tresult PLUGIN_API setProcessing(TBool state) SMTG_OVERRIDE;
    uint32 PLUGIN_API getTailSamples() SMTG_OVERRIDE;
    tresult PLUGIN_API process(Vst::ProcessData& data) SMTG_OVERRIDE;
    tresult PLUGIN_API setState(IBStream* state) SMTG_OVERRIDE;
    tresult PLUGIN_API getState(IBStream* state) SMTG_OVERRIDE;

protected:
    audio_engine_t* engine = nullptr;
    int32 inputCount = 0;
    int32 outputCount = 0;
    int32 presetParamId = -1;
    int32 saveParamId = -1;
    int32 paramCount = 0;
    int32 presetValueTotal = 0;

private:
    // Audio thread.
    bool applyIncomingState();
    // The opened points with offsets below limit, in offset order.
    bool applyPoints(int32 limit, Vst::ProcessData& data);
    void changePreset(float value, int32 offset, Vst::ProcessData& data);
    void reportOverride(int32 id, float value, int32 offset, Vst::ProcessData& data);
    // False, with nothing applied, when the block carries no audio to make.
    bool processAudio(Vst::ProcessData& data, bool& changed);
    // The host's bypass parameter: its last value in this block, if any.
    void takeBypass(Vst::ProcessData& data);
    // One piece of at most kPieceSamples through the engine and the bypass.
    void processPiece(const float* const* inputs, float* const* outputs, int32 count);
    void publishSnapshot();

    // State thread, under stateMutex: the values getState would write now.
    void currentState(float* values);

    // Set by the host's main thread, read by setupProcessing.
    std::atomic<bool> active{false};
    std::atomic<bool> processing{false};

    std::mutex stateMutex;
    TripleBuffer<StateFrame> incoming;   // setState -> process
    TripleBuffer<StateFrame> snapshots;  // process -> getState
    StateFrame pending = {};             // state thread: set, not yet seen applied
    uint32_t setGeneration = 0;          // state thread
    uint32_t appliedGeneration = 0;      // audio thread

    AutomationCursor automation;  // audio thread
    PresetSwitch presetSwitch;    // audio thread
    // Worked out where the settings change, read by hosts from any thread.
    std::atomic<uint32> tailSamples{0};

    // The engine runs on pieces of at most one of its blocks: stand-ins for
    // missing inputs and for outputs the host did not give.
    static constexpr int32 kPieceSamples = 128;
    static constexpr float silence[kPieceSamples] = {}; // shared by every instance
    float discard[2][kPieceSamples] = {};

    BypassFade bypass;                   // audio thread, prepared outside it
    bool bypassed = false;               // audio thread
    std::atomic<bool> bypassJumps{true}; // the first block after activation jumps
    float bypassInput[2][kPieceSamples] = {};
};

} // namespace HelloWorld
} // namespace Steinberg
