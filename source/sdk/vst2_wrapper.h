// Presents a VST 3 component and its edit controller to a VST 2 host. The
// wrapper sees the plug-in only through its factory and the VST 3 interfaces.
//
// Threads. Host values (setParameter) and editor edits (performEdit) go to
// the controller at once and to the processor through a lock-free mailbox
// that processReplacing empties into its input changes at the start of the
// next block. The processor's output changes take the opposite mailbox: the
// audio thread only posts them; they reach the controller and the host
// (audioMasterAutomate) on the host's main thread, from effEditIdle or from
// the next dispatcher call that is not one of the audio-thread opcodes.
// Before mains on, and after mains off, processReplacing writes silence.
#pragma once

#include <atomic>
#include <memory>
#include <string>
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

#include "sdk/vst2_abi.h"
#include "sdk/parameterchanges.h"
#include "sdk/vst2_param_mailbox.h"
#include "sdk/vst2_run_loop.h"

namespace Steinberg {
namespace Vst {

class Vst2Wrapper final : public IComponentHandler, public IPlugFrame, public IHostApplication {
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

    VstIntPtr dispatch(int opcode, int index, VstIntPtr value, void* ptr, float opt);
    void setParameter(int index, float value);
    float getParameter(int index);
    void processReplacing(float** inputs, float** outputs, int frames);

    VstIntPtr callHost(int opcode, int index = 0, VstIntPtr value = 0, void* ptr = nullptr, float opt = 0.f);
    int32 indexOf(ParamID id) const;
    bool validIndex(int index) const { return index >= 0 && index < static_cast<int>(paramIds.size()); }

    // Setup and activation (host main thread).
    void setSampleRate(double rate);
    void setBlockSize(int32 size);
    void resume();
    void suspend();
    void applySetup();
    void startProcessing();
    void stopProcessing();

    // Output parameter changes of the processor, delivered on the host's main thread.
    void deliverOutputChanges();

    VstIntPtr getChunk(void** data);
    VstIntPtr setChunk(const void* data, VstIntPtr size);

    VstIntPtr paramText(int opcode, int index, char* text);
    VstIntPtr pinProperties(bool input, int index, void* ptr);
    VstIntPtr canDo(const char* text) const;

    // Editor.
    bool ensureView();
    VstIntPtr editorRect(void* ptr);
    VstIntPtr openEditor(void* parent);
    VstIntPtr closeEditor();
    void idleEditor();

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
    std::vector<bool> paramAutomatable;
    Vst2ParamMailbox toProcessor;
    Vst2ParamMailbox toController;
    ParameterChanges inputChanges;
    ParameterChanges outputChanges;
    bool delivering = false;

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

    std::vector<char> chunk;

    IPtr<IPlugView> view;
    bool editorOpen = false;
    ERect editorBounds = {};
    Vst2RunLoop runLoop;
};

} // namespace Vst
} // namespace Steinberg
