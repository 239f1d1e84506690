// Presents a VST 3 component and its edit controller to a VST 2 host. The
// wrapper sees the plug-in only through its factory and the VST 3 interfaces.
// Its members live in one file per concern: set-up and host context here,
// the dispatcher, the parameter hand-over, processing and set-up changes,
// the chunk and the editor.
//
// Threads. The audio thread (processReplacing, and setParameter or
// getParameter when a host calls them from there) touches only atomics, the
// lock-free change queue and the processor; it never waits. Host values and
// editor edits reach the processor through the queue, in the order they were
// made, at its next block. getParameter answers from an atomic mirror of the
// latest value of every parameter. Every other dispatcher call holds the
// controller lock, so the controller and the editor meet one thread at a
// time. While the editor is open, the thread that runs it owns them: only
// it delivers host values and the processor's changes to the controller and
// the host (audioMasterAutomate); other threads read texts and chunks. The
// editor runs on the thread that opened it while the host idles it
// (effEditIdle), and on the editor driver's thread, under the same lock,
// while the host does not. Without an editor, whichever thread calls
// delivers. Every thread that asks for a chunk has one of its own,
// which no other call overwrites while it reads it. Set-up changes, state
// loads and flushes take the audio gate: a block arriving meanwhile is
// silence.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/base/smartpointer.h>
#include <pluginterfaces/gui/iplugview.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivsthostapplication.h>
#include <pluginterfaces/vst/ivstmessage.h>
#include <pluginterfaces/vst/ivstprocesscontext.h>

#include "sdk/host_note.h"
#include "sdk/vst2_abi.h"
#include "sdk/parameterchanges.h"
#include "sdk/vst2_audio_gate.h"
#include "sdk/run_loop_thread.h"
#include "sdk/vst2_param_mirror.h"
#include "sdk/vst2_param_queue.h"
#include "sdk/vst2_run_loop.h"

namespace Steinberg {
namespace Vst {

class Vst2Wrapper final : public IComponentHandler, public IPlugFrame, public IHostApplication, public IHostNote {
public:
    // Null when the class cannot be created, initialised or processed in
    // 32-bit float. The wrapper keeps its own reference to the factory.
    // Owned by the host from then on: effClose destroys it.
    static Vst2Wrapper* create(IPluginFactory* factory, const TUID processorCid, int32 vst2Id,
                               audioMasterCallback hostCallback);

    AEffect* getAEffect() { return &record.effect; }

    // IComponentHandler: edits made in the editor.
    tresult PLUGIN_API beginEdit(ParamID id) SMTG_OVERRIDE;
    tresult PLUGIN_API performEdit(ParamID id, ParamValue valueNormalized) SMTG_OVERRIDE;
    tresult PLUGIN_API endEdit(ParamID id) SMTG_OVERRIDE;
    tresult PLUGIN_API restartComponent(int32 flags) SMTG_OVERRIDE;

    // IPlugFrame
    tresult PLUGIN_API resizeView(IPlugView* view, ViewRect* newSize) SMTG_OVERRIDE;

    // IHostApplication
    tresult PLUGIN_API getName(String128 name) SMTG_OVERRIDE;
    tresult PLUGIN_API createInstance(TUID cid, TUID _iid, void** obj) SMTG_OVERRIDE;

    // IHostNote: says so while the input passes dry.
    tresult PLUGIN_API getNote(char8* text, int32 size) SMTG_OVERRIDE;

    // The host owns the wrapper through the VST 2 interface, not through
    // reference counting.
    tresult PLUGIN_API queryInterface(const TUID _iid, void** obj) SMTG_OVERRIDE;
    uint32 PLUGIN_API addRef() SMTG_OVERRIDE { return 1; }
    uint32 PLUGIN_API release() SMTG_OVERRIDE { return 1; }

private:
    Vst2Wrapper(IPluginFactory* factory, int32 vst2Id, audioMasterCallback hostCallback);
    virtual ~Vst2Wrapper();

    bool setUp(const TUID processorCid);
    void tearDown();

    // VST 2 entry points, reached through the effect record.
    static VstIntPtr dispatcherProc(AEffect* effect, int opcode, int index, VstIntPtr value, void* ptr, float opt);
    static void setParameterProc(AEffect* effect, int index, float value);
    static float getParameterProc(AEffect* effect, int index);
    static void processReplacingProc(AEffect* effect, float** inputs, float** outputs, int frames);
    static Vst2Wrapper* fromEffect(AEffect* effect);
    static bool isAudioThreadOpcode(int opcode);

    VstIntPtr dispatch(int opcode, int index, VstIntPtr value, void* ptr, float opt);
    void setParameter(int index, float value);
    float getParameter(int index);
    void processReplacing(float** inputs, float** outputs, int frames);

    VstIntPtr callHost(int opcode, int index = 0, VstIntPtr value = 0, void* ptr = nullptr, float opt = 0.f);
    int32 indexOf(ParamID id) const;
    bool validIndex(int index) const { return index >= 0 && index < static_cast<int>(paramIds.size()); }

    // Set-up changes and activation (main threads; they take the audio gate).
    void setSampleRate(double rate);
    VstIntPtr setBlockSize(VstIntPtr size);
    void setMains(bool on);
    static bool allocateBuffers(VstIntPtr frames, std::vector<float>& newSilence, std::vector<float>& newScratch);
    void applySetup();
    void resume();
    void suspend();
    void startProcessing();
    void stopProcessing();

    // Audio thread (or a main thread holding the gate).
    void outputSilence(float** outputs, int frames) const;
    // The input as it came, delayed by the latency the host was given.
    void outputDry(float** inputs, float** outputs, int frames);
    void processPiece(ProcessData& data, int32 frames);
    // One process call with the input changes gathered so far.
    void callProcess(ProcessData& data);
    void takeOutputChanges();
    // Empties the change queue into the processor: a zero-sample call
    // whenever a parameter would otherwise change twice in one call.
    void applyQueuedChanges(ProcessData& data);
    // Every waiting change in one call without audio (audio thread, or a
    // main thread holding the gate).
    void applyChangesWithoutAudio();
    // Any thread: when no block is coming to apply them (suspended, or a host
    // that stopped calling), waiting changes reach the processor now, so the
    // values read back, the editor and the next sound agree at once. Never
    // waits: when the gate is taken, the holder applies them.
    void applyChangesWhileIdle();
    bool blocksComing() const;
    ProcessData makeProcessData(AudioBusBuffers& inputBus, AudioBusBuffers& outputBus);

    // Host values and processor changes to the controller and the host, on
    // the thread that owns them (see the header on threads).
    void syncMainThread();
    bool ownsController() const;
    // Every change posted so far reaches the processor's state (main threads).
    void flushChanges();

    VstIntPtr getChunk(void** data);
    VstIntPtr setChunk(const void* data, VstIntPtr size);

    // The controller's program list (IUnitInfo) as VST 2 programs, chosen
    // through its program-change parameter.
    void findPrograms();
    VstIntPtr currentProgram();
    void setProgram(VstIntPtr program);
    VstIntPtr programName(int program, char* text);
    // The controller's bypass parameter, set by effSetBypass (any thread).
    VstIntPtr setBypass(bool on);

    VstIntPtr paramText(int opcode, int index, char* text);
    VstIntPtr parameterProperties(int index, void* ptr);
    VstIntPtr pinProperties(bool input, int index, void* ptr);
    VstIntPtr canDo(const char* text) const;

    // Editor.
    bool ensureView();
    VstIntPtr editorRect(void* ptr);
    VstIntPtr openEditor(void* parent);
    VstIntPtr closeEditor();
    void idleEditor();
    // The editor driver's turn, under the controller lock.
    void driveEditor();

    struct EffectRecord {
        AEffect effect;
        char reserve[Vst2Abi::kEffectRecordReserve];
    };
    EffectRecord record = {};

    audioMasterCallback host;
    IPtr<IPluginFactory> factory;
    IPtr<IComponent> component;
    IPtr<IAudioProcessor> processor;
    IPtr<IEditController> controller;
    IPtr<IConnectionPoint> componentConnection;
    IPtr<IConnectionPoint> controllerConnection;
    bool controllerIsComponent = false;
    bool componentInitialized = false;
    bool controllerInitialized = false;

    std::string effectName;
    std::string vendorName;
    std::string inputBusName;
    std::string outputBusName;

    std::vector<ParamID> paramIds;
    std::vector<int32> paramInfoIndex; // the controller's index of each
    std::vector<std::string> programNames;
    int32 programParam = -1; // index in paramIds
    bool hasBypass = false;
    ParamID bypassId = 0;
    std::atomic<float> bypassValue{0.f};
    std::atomic<bool> bypassOwed{false};
    // When the last block began (steady clock, nanoseconds).
    std::atomic<int64> lastBlockTime{0};
    std::vector<bool> paramAutomatable;
    Vst2ParamQueue toProcessor;
    Vst2ParamMirror values;
    ParameterChanges inputChanges;
    ParameterChanges outputChanges;
    std::atomic<bool> syncing{false};
    // Parameter-name buffer size of this host.
    size_t paramNameSize = Vst2Abi::kParamTextSize;

    Vst2AudioGate gate;
    double sampleRate = 44100.;
    int32 maxBlockSize = 1024;
    int32 inputChannels = 0;
    int32 outputChannels = 0;
    bool active = false;
    std::atomic<bool> processing{false};
    ProcessContext processContext = {};
    std::vector<float> silence;
    std::vector<float> scratch;
    std::vector<float*> inputPointers;
    std::vector<float*> outputPointers;
    // The processor refused the host's set-up (a rate it cannot run at). A
    // VST 2 host cannot be refused: the input passes dry, with the latency.
    std::atomic<bool> dryOnly{false};
    std::vector<float> dryDelay; // one line of dryLatency samples per output channel
    size_t dryLatency = 0;
    size_t dryPosition = 0;

    // Every dispatcher call that is not an audio-thread opcode holds it.
    std::recursive_mutex controllerLock;
    std::map<std::thread::id, std::vector<char>> chunks; // one per calling thread
    size_t componentStateSize = 0;
    size_t controllerStateSize = 0;

    IPtr<IPlugView> view;
    bool editorOpen = false;
    // The thread that opened the editor, whose effEditIdle calls drive it.
    std::thread::id editorHostThread;
    // The thread that runs the editor now: the host's, or the driver's.
    std::thread::id editorThread;
    ERect editorBounds = {};
    Vst2RunLoop runLoop;
    // Declared after the run loop, which it serves: it stops first.
    RunLoopThread editorDriver;
};

} // namespace Vst
} // namespace Steinberg
