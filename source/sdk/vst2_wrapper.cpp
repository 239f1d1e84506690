#include "sdk/vst2_wrapper.h"

#include <algorithm>
#include <cstring>
#include <new>

#include <public.sdk/source/common/memorystream.h>

#include "sdk/vst2_text.h"

namespace Steinberg {
namespace Vst {

namespace {

// Room for every change a host could make between two blocks at automation
// rate; beyond it the queue keeps each parameter's latest value.
constexpr size_t kChangeQueueSize = 1024;

} // namespace

Vst2Wrapper* Vst2Wrapper::create(IPluginFactory* factory, const TUID processorCid, int32 vst2Id,
                                  audioMasterCallback hostCallback)
{
    if (!factory || !processorCid || !hostCallback)
        return nullptr;
    Vst2Wrapper* wrapper = nullptr;
    try {
        wrapper = new Vst2Wrapper(factory, vst2Id, hostCallback);
        if (wrapper->setUp(processorCid))
            return wrapper;
    } catch (...) {
        // Memory ran out: whatever was built goes again.
    }
    if (wrapper) {
        try {
            wrapper->tearDown();
        } catch (...) {
        }
        delete wrapper;
    }
    return nullptr;
}

Vst2Wrapper::Vst2Wrapper(IPluginFactory* f, int32 vst2Id, audioMasterCallback hostCallback)
: host(hostCallback), factory(f)
{
    AEffect& e = record.effect;
    e.magic = kEffectMagic;
    e.dispatcher = dispatcherProc;
    // Hosts that still call the accumulating entry get replacing output.
    e.process = processReplacingProc;
    e.setParameter = setParameterProc;
    e.getParameter = getParameterProc;
    e.processReplacing = processReplacingProc;
    e.processDoubleReplacing = nullptr;
    e.object = this;
    e.uniqueID = vst2Id;
    e.numPrograms = 1;
}

Vst2Wrapper::~Vst2Wrapper()
{
    record.effect.object = nullptr;
}

bool Vst2Wrapper::setUp(const TUID processorCid)
{
    FUnknown* context = static_cast<IHostApplication*>(this);

    IComponent* rawComponent = nullptr;
    if (factory->createInstance(processorCid, IComponent::iid, reinterpret_cast<void**>(&rawComponent)) != kResultOk
        || !rawComponent)
        return false;
    component = owned(rawComponent);
    if (component->initialize(context) != kResultOk)
        return false;
    componentInitialized = true;

    processor = FUnknownPtr<IAudioProcessor>(component.get());
    if (!processor || processor->canProcessSampleSize(kSample32) != kResultTrue)
        return false;

    FUnknownPtr<IEditController> single(component.get());
    if (single) {
        controller = single;
        controllerIsComponent = true;
    } else {
        TUID controllerCid;
        IEditController* rawController = nullptr;
        if (component->getControllerClassId(controllerCid) == kResultTrue
            && factory->createInstance(controllerCid, IEditController::iid, reinterpret_cast<void**>(&rawController))
                   == kResultOk
            && rawController) {
            controller = owned(rawController);
            if (controller->initialize(context) != kResultOk)
                return false;
            controllerInitialized = true;
        }
    }
    if (!controller)
        return false;

    if (!controllerIsComponent) {
        FUnknownPtr<IConnectionPoint> a(component.get());
        FUnknownPtr<IConnectionPoint> b(controller.get());
        if (a && b) {
            componentConnection = a;
            controllerConnection = b;
            componentConnection->connect(controllerConnection);
            controllerConnection->connect(componentConnection);
        }
    }

    // The controller starts from the component's state, as a VST 3 host
    // would arrange; the sizes of both states are the format chunks must have.
    IPtr<MemoryStream> state = owned(new MemoryStream);
    if (component->getState(state) == kResultOk) {
        componentStateSize = static_cast<size_t>(state->getSize());
        state->seek(0, IBStream::kIBSeekSet, nullptr);
        controller->setComponentState(state);
    }
    IPtr<MemoryStream> controllerState = owned(new MemoryStream);
    if (controller->getState(controllerState) == kResultOk)
        controllerStateSize = static_cast<size_t>(controllerState->getSize());
    controller->setComponentHandler(this);

    char product[Vst2Abi::kProductTextSize] = {};
    callHost(audioMasterGetProductString, 0, 0, product);
    product[sizeof product - 1] = 0;
    paramNameSize = vst2ParamNameSize(product);

    const int32 count = controller->getParameterCount();
    for (int32 i = 0; i < count; ++i) {
        ParameterInfo info = {};
        if (controller->getParameterInfo(i, info) != kResultOk)
            continue;
        // VST 2 has an opcode of its own for it, and hosts restore it themselves.
        if ((info.flags & ParameterInfo::kIsBypass) && !hasBypass) {
            hasBypass = true;
            bypassId = info.id;
            continue;
        }
        if (info.flags & ParameterInfo::kIsProgramChange)
            programParam = static_cast<int32>(paramIds.size());
        paramIds.push_back(info.id);
        paramInfoIndex.push_back(i);
        paramAutomatable.push_back((info.flags & ParameterInfo::kCanAutomate) != 0);
    }
    const auto paramCount = static_cast<int32>(paramIds.size());
    toProcessor.setSize(paramCount, kChangeQueueSize);
    values.setSize(paramCount);
    for (int32 i = 0; i < paramCount; ++i)
        values.store(i, static_cast<float>(controller->getParamNormalized(paramIds[static_cast<size_t>(i)])));
    inputChanges.setCapacity(paramCount + 1);
    outputChanges.setCapacity(paramCount);

    auto mainBus = [this](BusDirection direction, std::string& name) -> int32 {
        if (component->getBusCount(kAudio, direction) < 1)
            return 0;
        BusInfo info = {};
        if (component->getBusInfo(kAudio, direction, 0, info) != kResultOk)
            return 0;
        component->activateBus(kAudio, direction, 0, true);
        name = vst2ToUtf8(info.name, 128);
        return std::max<int32>(info.channelCount, 0);
    };
    inputChannels = mainBus(kInput, inputBusName);
    outputChannels = mainBus(kOutput, outputBusName);

    // Names and version from the class information.
    PFactoryInfo factoryInfo;
    if (factory->getFactoryInfo(&factoryInfo) == kResultOk)
        vendorName.assign(factoryInfo.vendor, strnlen(factoryInfo.vendor, PFactoryInfo::kNameSize));
    int32 version = 1;
    FUnknownPtr<IPluginFactory2> factory2(factory.get());
    for (int32 i = 0; i < factory->countClasses(); ++i) {
        if (factory2) {
            PClassInfo2 info;
            if (factory2->getClassInfo2(i, &info) != kResultOk || std::memcmp(info.cid, processorCid, sizeof(TUID)))
                continue;
            effectName.assign(info.name, strnlen(info.name, PClassInfo::kNameSize));
            version = vst2VersionNumber(info.version);
            if (info.vendor[0])
                vendorName.assign(info.vendor, strnlen(info.vendor, PClassInfo2::kVendorSize));
        } else {
            PClassInfo info;
            if (factory->getClassInfo(i, &info) != kResultOk || std::memcmp(info.cid, processorCid, sizeof(TUID)))
                continue;
            effectName.assign(info.name, strnlen(info.name, PClassInfo::kNameSize));
        }
        break;
    }

    // Announce an editor only when the controller can make one. Its size is
    // asked for with effEditGetRect: it may depend on the display, which an
    // instance without an editor never touches.
    IPtr<IPlugView> probe = owned(controller->createView(ViewType::kEditor));
    AEffect& e = record.effect;
    e.flags = effFlagsCanReplacing | effFlagsProgramChunks;
    if (probe)
        e.flags |= effFlagsHasEditor;
    probe = nullptr;
    e.numParams = paramCount;
    findPrograms();
    e.numPrograms = programNames.empty() ? 1 : static_cast<t_fstInt32>(programNames.size());
    e.numInputs = inputChannels;
    e.numOutputs = outputChannels;
    e.version = version;
    e.initialDelay = static_cast<t_fstInt32>(processor->getLatencySamples());
    dryLatency = static_cast<size_t>(std::max<t_fstInt32>(e.initialDelay, 0));
    dryDelay.assign(dryLatency * static_cast<size_t>(outputChannels), 0.f);

    if (!allocateBuffers(maxBlockSize, silence, scratch))
        return false;
    inputPointers.assign(static_cast<size_t>(inputChannels), nullptr);
    outputPointers.assign(static_cast<size_t>(outputChannels), nullptr);
    applySetup();
    return true;
}

void Vst2Wrapper::tearDown()
{
    closeEditor();
    {
        Vst2MainGateLock lock(gate);
        suspend();
    }
    if (controller)
        controller->setComponentHandler(nullptr);
    if (componentConnection && controllerConnection) {
        componentConnection->disconnect(controllerConnection);
        controllerConnection->disconnect(componentConnection);
    }
    componentConnection = nullptr;
    controllerConnection = nullptr;
    if (controller && controllerInitialized)
        controller->terminate();
    if (component && componentInitialized)
        component->terminate();
    processor = nullptr;
    controller = nullptr;
    component = nullptr;
    factory = nullptr;
}

Vst2Wrapper* Vst2Wrapper::fromEffect(AEffect* effect)
{
    return effect ? static_cast<Vst2Wrapper*>(effect->object) : nullptr;
}

VstIntPtr Vst2Wrapper::dispatcherProc(AEffect* effect, int opcode, int index, VstIntPtr value, void* ptr, float opt)
{
    Vst2Wrapper* wrapper = fromEffect(effect);
    if (!wrapper)
        return 0;
    // Nothing may cross into the host as an exception.
    try {
        if (opcode == effClose) {
            {
                std::lock_guard<std::recursive_mutex> lock(wrapper->controllerLock);
                wrapper->tearDown();
            }
            delete wrapper;
            return 0;
        }
        if (isAudioThreadOpcode(opcode))
            return wrapper->dispatch(opcode, index, value, ptr, opt);
        std::lock_guard<std::recursive_mutex> lock(wrapper->controllerLock);
        return wrapper->dispatch(opcode, index, value, ptr, opt);
    } catch (...) {
        return 0;
    }
}

void Vst2Wrapper::setParameterProc(AEffect* effect, int index, float value)
{
    try {
        if (Vst2Wrapper* wrapper = fromEffect(effect))
            wrapper->setParameter(index, value);
    } catch (...) {
    }
}

float Vst2Wrapper::getParameterProc(AEffect* effect, int index)
{
    try {
        Vst2Wrapper* wrapper = fromEffect(effect);
        return wrapper ? wrapper->getParameter(index) : 0.f;
    } catch (...) {
        return 0.f;
    }
}

void Vst2Wrapper::processReplacingProc(AEffect* effect, float** inputs, float** outputs, int frames)
{
    try {
        if (Vst2Wrapper* wrapper = fromEffect(effect))
            wrapper->processReplacing(inputs, outputs, frames);
    } catch (...) {
    }
}

VstIntPtr Vst2Wrapper::callHost(int opcode, int index, VstIntPtr value, void* ptr, float opt)
{
    return host ? host(&record.effect, opcode, index, value, ptr, opt) : 0;
}

int32 Vst2Wrapper::indexOf(ParamID id) const
{
    for (size_t i = 0; i < paramIds.size(); ++i)
        if (paramIds[i] == id)
            return static_cast<int32>(i);
    return -1;
}

// --- Host context ------------------------------------------------------------------

tresult PLUGIN_API Vst2Wrapper::getName(String128 name)
{
    if (!name)
        return kInvalidArgument;
    vst2ToUtf16("VST 2 wrapper", name);
    return kResultOk;
}

tresult PLUGIN_API Vst2Wrapper::createInstance(TUID /*cid*/, TUID /*_iid*/, void** obj)
{
    if (obj)
        *obj = nullptr;
    return kResultFalse;
}

tresult PLUGIN_API Vst2Wrapper::getNote(char8* text, int32 size)
{
    if (!text || size <= 0)
        return kInvalidArgument;
    text[0] = 0;
    if (!dryOnly.load())
        return kResultFalse;
    vst2CopyText("Sample rate not supported: dry signal", text, static_cast<size_t>(size));
    return kResultOk;
}

tresult PLUGIN_API Vst2Wrapper::queryInterface(const TUID _iid, void** obj)
{
    if (!obj)
        return kInvalidArgument;
    QUERY_INTERFACE(_iid, obj, FUnknown::iid, IComponentHandler)
    QUERY_INTERFACE(_iid, obj, IComponentHandler::iid, IComponentHandler)
    QUERY_INTERFACE(_iid, obj, IPlugFrame::iid, IPlugFrame)
    QUERY_INTERFACE(_iid, obj, IHostApplication::iid, IHostApplication)
    QUERY_INTERFACE(_iid, obj, IHostNote::iid, IHostNote)
    if (FUnknownPrivate::iidEqual(_iid, Linux::IRunLoop::iid)) {
        *obj = static_cast<Linux::IRunLoop*>(&runLoop);
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

} // namespace Vst
} // namespace Steinberg
