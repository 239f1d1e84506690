#include "sdk/vst2_wrapper.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include <public.sdk/source/common/memorystream.h>

namespace Steinberg {
namespace Vst {

namespace {

// Chunk layout: component state size, controller state size (little-endian
// 64-bit each), then the two states.
constexpr size_t kChunkHeaderSize = 16;

void writeLe64(char* to, uint64 value)
{
    for (int i = 0; i < 8; ++i)
        to[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

uint64 readLe64(const unsigned char* from)
{
    uint64 value = 0;
    for (int i = 7; i >= 0; --i)
        value = (value << 8) | from[i];
    return value;
}

std::string toUtf8(const char16* text, size_t maxUnits)
{
    std::string out;
    if (!text)
        return out;
    for (size_t i = 0; i < maxUnits && text[i]; ++i) {
        uint32 cp = static_cast<uint16>(text[i]);
        if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < maxUnits) {
            const uint32 low = static_cast<uint16>(text[i + 1]);
            if (low >= 0xDC00 && low < 0xE000) {
                cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                ++i;
            }
        }
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

// Host text to UTF-16; ASCII and two- and three-byte sequences are enough here.
void toUtf16(const char* text, String128 out)
{
    size_t n = 0;
    const auto* s = reinterpret_cast<const unsigned char*>(text);
    while (*s && n + 1 < 128) {
        uint32 cp = *s++;
        if (cp >= 0xE0 && s[0] && s[1]) {
            cp = ((cp & 0x0F) << 12) | ((s[0] & 0x3F) << 6) | (s[1] & 0x3F);
            s += 2;
        } else if (cp >= 0xC0 && s[0]) {
            cp = ((cp & 0x1F) << 6) | (s[0] & 0x3F);
            s += 1;
        }
        out[n++] = static_cast<char16>(cp);
    }
    out[n] = 0;
}

// Copies at most size - 1 bytes, never cutting a UTF-8 sequence, and terminates.
void copyText(const std::string& text, char* to, size_t size)
{
    if (!to || size == 0)
        return;
    size_t n = std::min(text.size(), size - 1);
    while (n > 0 && n < text.size() && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
        --n;
    std::memcpy(to, text.data(), n);
    to[n] = 0;
}

// "1.2.3" -> 1230, the VST 2 convention for version numbers.
int32 versionNumber(const char* text)
{
    int32 parts[4] = {0, 0, 0, 0};
    int part = 0;
    bool any = false;
    for (const char* c = text; c && *c && part < 4; ++c) {
        if (*c >= '0' && *c <= '9') {
            parts[part] = parts[part] * 10 + (*c - '0');
            any = true;
        } else if (*c == '.') {
            ++part;
        } else {
            break;
        }
    }
    if (!any)
        return 1;
    return parts[0] * 1000 + parts[1] * 100 + parts[2] * 10 + parts[3];
}

// Opcodes a host may send from its audio thread: these never trigger a
// delivery of parameter changes to the controller.
bool comesFromAudioThread(int opcode)
{
    switch (opcode) {
    case effProcessEvents:
    case effStartProcess:
    case effStopProcess:
    case effSetTotalSampleToProcess:
    case effSetProcessPrecision:
    case effVendorSpecific:
        return true;
    default:
        return false;
    }
}

} // namespace

Vst2Wrapper* Vst2Wrapper::create(IPluginFactory* factory, const TUID processorCid, int32 vst2Id,
                                  audioMasterCallback hostCallback)
{
    if (!factory || !processorCid || !hostCallback)
        return nullptr;
    auto* wrapper = new (std::nothrow) Vst2Wrapper(factory, vst2Id, hostCallback);
    if (!wrapper)
        return nullptr;
    if (!wrapper->setUp(processorCid)) {
        wrapper->tearDown();
        delete wrapper;
        return nullptr;
    }
    return wrapper;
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

    // The controller starts from the component's state, as a VST 3 host would arrange.
    IPtr<MemoryStream> state = owned(new MemoryStream);
    if (component->getState(state) == kResultOk) {
        state->seek(0, IBStream::kIBSeekSet, nullptr);
        controller->setComponentState(state);
    }
    controller->setComponentHandler(this);

    const int32 count = controller->getParameterCount();
    for (int32 i = 0; i < count; ++i) {
        ParameterInfo info = {};
        if (controller->getParameterInfo(i, info) != kResultOk)
            continue;
        paramIds.push_back(info.id);
        paramAutomatable.push_back((info.flags & ParameterInfo::kCanAutomate) != 0);
    }
    const auto paramCount = static_cast<int32>(paramIds.size());
    toProcessor.setSize(paramCount);
    toController.setSize(paramCount);
    inputChanges.setCapacity(paramCount);
    outputChanges.setCapacity(paramCount);

    auto mainBus = [this](BusDirection direction, std::string& name) -> int32 {
        if (component->getBusCount(kAudio, direction) < 1)
            return 0;
        BusInfo info = {};
        if (component->getBusInfo(kAudio, direction, 0, info) != kResultOk)
            return 0;
        component->activateBus(kAudio, direction, 0, true);
        name = toUtf8(info.name, 128);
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
            version = versionNumber(info.version);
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

    // Announce an editor only when the controller can make one.
    IPtr<IPlugView> probe = owned(controller->createView(ViewType::kEditor));
    AEffect& e = record.effect;
    e.flags = effFlagsCanReplacing | effFlagsProgramChunks;
    if (probe) {
        e.flags |= effFlagsHasEditor;
        ViewRect size;
        if (probe->getSize(&size) == kResultOk) {
            editorBounds = {static_cast<short>(size.top), static_cast<short>(size.left),
                            static_cast<short>(size.bottom), static_cast<short>(size.right)};
        }
    }
    e.numParams = paramCount;
    e.numInputs = inputChannels;
    e.numOutputs = outputChannels;
    e.version = version;
    e.initialDelay = static_cast<t_fstInt32>(processor->getLatencySamples());

    applySetup();
    return true;
}

void Vst2Wrapper::tearDown()
{
    closeEditor();
    suspend();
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
    if (opcode == effClose) {
        wrapper->tearDown();
        delete wrapper;
        return 0;
    }
    return wrapper->dispatch(opcode, index, value, ptr, opt);
}

void Vst2Wrapper::setParameterProc(AEffect* effect, int index, float value)
{
    if (Vst2Wrapper* wrapper = fromEffect(effect))
        wrapper->setParameter(index, value);
}

float Vst2Wrapper::getParameterProc(AEffect* effect, int index)
{
    Vst2Wrapper* wrapper = fromEffect(effect);
    return wrapper ? wrapper->getParameter(index) : 0.f;
}

void Vst2Wrapper::processReplacingProc(AEffect* effect, float** inputs, float** outputs, int frames)
{
    if (Vst2Wrapper* wrapper = fromEffect(effect))
        wrapper->processReplacing(inputs, outputs, frames);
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

VstIntPtr Vst2Wrapper::dispatch(int opcode, int index, VstIntPtr value, void* ptr, float opt)
{
    if (!comesFromAudioThread(opcode))
        deliverOutputChanges();

    switch (opcode) {
    case effOpen:
        return 0;
    case effGetProgram:
    case effSetProgram:
        return 0;
    case effGetProgramName:
        copyText("Default", static_cast<char*>(ptr), Vst2Abi::kProgramNameSize);
        return 0;
    case effGetProgramNameIndexed:
        if (index != 0 || !ptr)
            return 0;
        copyText("Default", static_cast<char*>(ptr), Vst2Abi::kProgramNameSize);
        return 1;
    case effGetParamLabel:
    case effGetParamDisplay:
    case effGetParamName:
        return paramText(opcode, index, static_cast<char*>(ptr));
    case effString2Parameter: {
        if (!validIndex(index) || !ptr)
            return 0;
        String128 text;
        toUtf16(static_cast<const char*>(ptr), text);
        ParamValue normalized = 0;
        if (controller->getParamValueByString(paramIds[static_cast<size_t>(index)], text, normalized) != kResultOk)
            return 0;
        setParameter(index, static_cast<float>(normalized));
        return 1;
    }
    case effCanBeAutomated:
        return validIndex(index) && paramAutomatable[static_cast<size_t>(index)] ? 1 : 0;
    case effSetSampleRate:
        setSampleRate(opt);
        return 0;
    case effSetBlockSize:
        setBlockSize(static_cast<int32>(std::min<VstIntPtr>(value, INT32_MAX)));
        return 0;
    case effMainsChanged:
        if (value)
            resume();
        else
            suspend();
        return 0;
    case effStartProcess:
        startProcessing();
        return 0;
    case effStopProcess:
        stopProcessing();
        return 0;
    case effEditGetRect:
        return editorRect(ptr);
    case effEditOpen:
        return openEditor(ptr);
    case effEditClose:
        return closeEditor();
    case effEditIdle:
        idleEditor();
        return 0;
    case effGetChunk:
        return getChunk(static_cast<void**>(ptr));
    case effSetChunk:
        return setChunk(ptr, value);
    case effGetInputProperties:
        return pinProperties(true, index, ptr);
    case effGetOutputProperties:
        return pinProperties(false, index, ptr);
    case effGetPlugCategory:
        return kPlugCategEffect;
    case effGetEffectName:
        if (!ptr)
            return 0;
        copyText(effectName, static_cast<char*>(ptr), Vst2Abi::kEffectNameSize);
        return 1;
    case effGetVendorString:
        if (!ptr)
            return 0;
        copyText(vendorName, static_cast<char*>(ptr), Vst2Abi::kVendorTextSize);
        return 1;
    case effGetProductString:
        if (!ptr)
            return 0;
        copyText(effectName, static_cast<char*>(ptr), Vst2Abi::kVendorTextSize);
        return 1;
    case effGetVendorVersion:
        return record.effect.version;
    case effCanDo:
        return canDo(static_cast<const char*>(ptr));
    case effGetVstVersion:
        return kVstVersion;
    case Vst2Abi::kEffGetTailSize: {
        const uint32 tail = processor->getTailSamples();
        // In VST 2, 0 means "unknown" and 1 means "no tail".
        if (tail == kNoTail)
            return 1;
        return tail >= static_cast<uint32>(INT32_MAX) ? INT32_MAX : static_cast<VstIntPtr>(tail);
    }
    default:
        return 0;
    }
}

VstIntPtr Vst2Wrapper::paramText(int opcode, int index, char* text)
{
    if (!text || !validIndex(index))
        return 0;
    const ParamID id = paramIds[static_cast<size_t>(index)];
    std::string result;
    if (opcode == effGetParamDisplay) {
        String128 display = {};
        if (controller->getParamStringByValue(id, controller->getParamNormalized(id), display) != kResultOk)
            return 0;
        result = toUtf8(display, 128);
    } else {
        ParameterInfo info = {};
        if (controller->getParameterInfo(index, info) != kResultOk)
            return 0;
        result = opcode == effGetParamName ? toUtf8(info.title, 128) : toUtf8(info.units, 128);
    }
    copyText(result, text, Vst2Abi::kParamTextSize);
    return 1;
}

VstIntPtr Vst2Wrapper::pinProperties(bool input, int index, void* ptr)
{
    const int32 channels = input ? inputChannels : outputChannels;
    if (!ptr || index < 0 || index >= channels)
        return 0;
    auto* pin = static_cast<t_fstPinProperties*>(ptr);
    std::memset(pin, 0, sizeof(t_fstPinProperties));
    const bool stereo = channels == 2;
    const std::string& busName = input ? inputBusName : outputBusName;
    char label[Vst2Abi::kPinLabelSize];
    char shortLabel[Vst2Abi::kPinLabelSize];
    if (stereo) {
        std::snprintf(label, sizeof label, "%s %s", busName.c_str(), index == 0 ? "L" : "R");
        std::snprintf(shortLabel, sizeof shortLabel, "%s %s", input ? "In" : "Out", index == 0 ? "L" : "R");
    } else {
        std::snprintf(label, sizeof label, "%s %d", busName.c_str(), index + 1);
        std::snprintf(shortLabel, sizeof shortLabel, "%s %d", input ? "In" : "Out", index + 1);
    }
    copyText(label, pin->label, sizeof pin->label);
    copyText(shortLabel, pin->shortLabel, sizeof pin->shortLabel);
    pin->flags = Vst2Abi::kPinIsActive | (stereo ? Vst2Abi::kPinIsStereo : 0);
    pin->arrangementType = stereo ? kSpeakerArrStereo : kSpeakerArrMono;
    return 1;
}

VstIntPtr Vst2Wrapper::canDo(const char* text) const
{
    if (!text)
        return 0;
    char shape[32];
    std::snprintf(shape, sizeof shape, "%din%dout", static_cast<int>(inputChannels), static_cast<int>(outputChannels));
    if (!std::strcmp(text, shape) || !std::strcmp(text, "plugAsChannelInsert") || !std::strcmp(text, "plugAsSend"))
        return 1;
    static const char* const cannot[] = {"sendVstEvents", "sendVstMidiEvent", "receiveVstEvents",
                                         "receiveVstMidiEvent", "midiProgramNames", "offline", "bypass"};
    for (const char* item : cannot)
        if (!std::strcmp(text, item))
            return -1;
    return 0;
}

// --- Parameters -------------------------------------------------------------

void Vst2Wrapper::setParameter(int index, float value)
{
    if (!validIndex(index) || std::isnan(value))
        return;
    value = std::min(1.f, std::max(0.f, value));
    toProcessor.post(index, value);
    controller->setParamNormalized(paramIds[static_cast<size_t>(index)], value);
}

float Vst2Wrapper::getParameter(int index)
{
    if (!validIndex(index))
        return 0.f;
    return static_cast<float>(controller->getParamNormalized(paramIds[static_cast<size_t>(index)]));
}

void Vst2Wrapper::deliverOutputChanges()
{
    // The host may call us back from audioMasterAutomate.
    if (delivering || !controller)
        return;
    delivering = true;
    for (int32 i = 0; i < toController.getSize(); ++i) {
        float value = 0.f;
        if (!toController.take(i, value))
            continue;
        controller->setParamNormalized(paramIds[static_cast<size_t>(i)], value);
        callHost(audioMasterAutomate, i, 0, nullptr, value);
    }
    delivering = false;
}

// --- Edits from the editor ----------------------------------------------------

tresult PLUGIN_API Vst2Wrapper::beginEdit(ParamID id)
{
    const int32 index = indexOf(id);
    if (index < 0)
        return kInvalidArgument;
    callHost(audioMasterBeginEdit, index);
    return kResultOk;
}

tresult PLUGIN_API Vst2Wrapper::performEdit(ParamID id, ParamValue valueNormalized)
{
    const int32 index = indexOf(id);
    if (index < 0)
        return kInvalidArgument;
    const auto value = static_cast<float>(std::min(1.0, std::max(0.0, valueNormalized)));
    toProcessor.post(index, value);
    callHost(audioMasterAutomate, index, 0, nullptr, value);
    return kResultOk;
}

tresult PLUGIN_API Vst2Wrapper::endEdit(ParamID id)
{
    const int32 index = indexOf(id);
    if (index < 0)
        return kInvalidArgument;
    callHost(audioMasterEndEdit, index);
    return kResultOk;
}

tresult PLUGIN_API Vst2Wrapper::restartComponent(int32 flags)
{
    if ((flags & kLatencyChanged) && processor)
        record.effect.initialDelay = static_cast<t_fstInt32>(processor->getLatencySamples());
    return kResultOk;
}

// --- Setup and processing -------------------------------------------------------

void Vst2Wrapper::setSampleRate(double rate)
{
    if (!(rate > 0.) || !std::isfinite(rate))
        return;
    sampleRate = rate;
    if (active) {
        suspend();
        resume();
    }
}

void Vst2Wrapper::setBlockSize(int32 size)
{
    if (size <= 0)
        return;
    maxBlockSize = size;
    if (active) {
        suspend();
        resume();
    } else {
        applySetup();
    }
}

void Vst2Wrapper::applySetup()
{
    ProcessSetup setup = {kRealtime, kSample32, maxBlockSize, sampleRate};
    processor->setupProcessing(setup);
    silence.assign(static_cast<size_t>(maxBlockSize), 0.f);
    scratch.assign(static_cast<size_t>(maxBlockSize), 0.f);
    inputPointers.assign(static_cast<size_t>(inputChannels), nullptr);
    outputPointers.assign(static_cast<size_t>(outputChannels), nullptr);
    processContext = {};
    processContext.sampleRate = sampleRate;
}

void Vst2Wrapper::resume()
{
    if (active)
        return;
    applySetup();
    component->setActive(true);
    active = true;
    record.effect.initialDelay = static_cast<t_fstInt32>(processor->getLatencySamples());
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

void Vst2Wrapper::processReplacing(float** inputs, float** outputs, int frames)
{
    if (frames <= 0)
        return;
    // Not switched on yet (or switched off): silence, and the host's
    // parameter values wait for the first real block.
    if (!processing.load(std::memory_order_acquire)) {
        for (int32 c = 0; outputs && c < outputChannels; ++c)
            if (outputs[c])
                std::memset(outputs[c], 0, sizeof(float) * static_cast<size_t>(frames));
        return;
    }

    AudioBusBuffers inputBus;
    inputBus.numChannels = inputChannels;
    inputBus.silenceFlags = 0;
    inputBus.channelBuffers32 = inputPointers.data();
    AudioBusBuffers outputBus;
    outputBus.numChannels = outputChannels;
    outputBus.silenceFlags = 0;
    outputBus.channelBuffers32 = outputPointers.data();

    ProcessData data;
    data.processMode = kRealtime;
    data.symbolicSampleSize = kSample32;
    data.numInputs = inputChannels > 0 ? 1 : 0;
    data.numOutputs = outputChannels > 0 ? 1 : 0;
    data.inputs = &inputBus;
    data.outputs = &outputBus;
    data.inputParameterChanges = &inputChanges;
    data.outputParameterChanges = &outputChanges;
    data.processContext = &processContext;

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

        inputChanges.clear();
        for (int32 i = 0; i < toProcessor.getSize(); ++i) {
            float value = 0.f;
            if (!toProcessor.take(i, value))
                continue;
            int32 queueIndex = 0;
            int32 pointIndex = 0;
            if (IParamValueQueue* queue = inputChanges.addParameterData(paramIds[static_cast<size_t>(i)], queueIndex))
                queue->addPoint(0, value, pointIndex);
        }
        outputChanges.clear();

        data.numSamples = count;
        processor->process(data);
        processContext.projectTimeSamples += count;
        processContext.continousTimeSamples += count;

        for (int32 q = 0; q < outputChanges.getParameterCount(); ++q) {
            IParamValueQueue* queue = outputChanges.getParameterData(q);
            const int32 points = queue ? queue->getPointCount() : 0;
            int32 offset = 0;
            ParamValue value = 0;
            if (points > 0 && queue->getPoint(points - 1, offset, value) == kResultTrue)
                toController.post(indexOf(queue->getParameterId()), static_cast<float>(value));
        }
        done += count;
    }
}

// --- State ---------------------------------------------------------------------

VstIntPtr Vst2Wrapper::getChunk(void** data)
{
    if (!data)
        return 0;
    IPtr<MemoryStream> componentState = owned(new MemoryStream);
    if (component->getState(componentState) != kResultOk)
        return 0;
    IPtr<MemoryStream> controllerState = owned(new MemoryStream);
    TSize controllerSize = 0;
    if (controller->getState(controllerState) == kResultOk)
        controllerSize = controllerState->getSize();
    const TSize componentSize = componentState->getSize();

    chunk.assign(kChunkHeaderSize + static_cast<size_t>(componentSize + controllerSize), 0);
    writeLe64(chunk.data(), static_cast<uint64>(componentSize));
    writeLe64(chunk.data() + 8, static_cast<uint64>(controllerSize));
    if (componentSize > 0)
        std::memcpy(chunk.data() + kChunkHeaderSize, componentState->getData(), static_cast<size_t>(componentSize));
    if (controllerSize > 0)
        std::memcpy(chunk.data() + kChunkHeaderSize + componentSize, controllerState->getData(),
                    static_cast<size_t>(controllerSize));
    *data = chunk.data();
    return static_cast<VstIntPtr>(chunk.size());
}

VstIntPtr Vst2Wrapper::setChunk(const void* data, VstIntPtr size)
{
    if (!data || size < static_cast<VstIntPtr>(kChunkHeaderSize))
        return 0;
    const auto* bytes = static_cast<const unsigned char*>(data);
    const uint64 body = static_cast<uint64>(size) - kChunkHeaderSize;
    const uint64 componentSize = readLe64(bytes);
    const uint64 controllerSize = readLe64(bytes + 8);
    if (componentSize > body || controllerSize != body - componentSize)
        return 0;

    // Changes still on their way belong to the state being replaced.
    toProcessor.discard();
    toController.discard();

    auto* componentBytes = const_cast<unsigned char*>(bytes + kChunkHeaderSize);
    IPtr<MemoryStream> componentState = owned(new MemoryStream(componentBytes, static_cast<TSize>(componentSize)));
    const tresult result = component->setState(componentState);
    componentState->seek(0, IBStream::kIBSeekSet, nullptr);
    controller->setComponentState(componentState);
    if (controllerSize > 0) {
        IPtr<MemoryStream> controllerState =
            owned(new MemoryStream(componentBytes + componentSize, static_cast<TSize>(controllerSize)));
        controller->setState(controllerState);
    }
    return result == kResultOk ? 1 : 0;
}

// --- Editor ----------------------------------------------------------------------

bool Vst2Wrapper::ensureView()
{
    if (view)
        return true;
    if (!(record.effect.flags & effFlagsHasEditor))
        return false;
    view = owned(controller->createView(ViewType::kEditor));
    return view != nullptr;
}

VstIntPtr Vst2Wrapper::editorRect(void* ptr)
{
    if (!ptr || !ensureView())
        return 0;
    ViewRect size;
    if (view->getSize(&size) == kResultOk) {
        editorBounds = {static_cast<short>(size.top), static_cast<short>(size.left), static_cast<short>(size.bottom),
                        static_cast<short>(size.right)};
    }
    *static_cast<ERect**>(ptr) = &editorBounds;
    return 1;
}

VstIntPtr Vst2Wrapper::openEditor(void* parent)
{
    if (!parent)
        return 0;
    if (editorOpen)
        closeEditor();
    if (!ensureView())
        return 0;
    view->setFrame(this);
    if (view->isPlatformTypeSupported(kPlatformTypeX11EmbedWindowID) != kResultTrue
        || view->attached(parent, kPlatformTypeX11EmbedWindowID) != kResultOk) {
        view->setFrame(nullptr);
        view = nullptr;
        return 0;
    }
    editorOpen = true;
    return 1;
}

VstIntPtr Vst2Wrapper::closeEditor()
{
    if (!view)
        return 0;
    const bool wasOpen = editorOpen;
    editorOpen = false;
    if (wasOpen)
        view->removed();
    view->setFrame(nullptr);
    view = nullptr;
    runLoop.clear();
    return wasOpen ? 1 : 0;
}

void Vst2Wrapper::idleEditor()
{
    if (editorOpen)
        runLoop.idle();
}

tresult PLUGIN_API Vst2Wrapper::resizeView(IPlugView* resized, ViewRect* newSize)
{
    if (!resized || !newSize || resized != view)
        return kInvalidArgument;
    callHost(audioMasterSizeWindow, newSize->getWidth(), newSize->getHeight());
    resized->onSize(newSize);
    return kResultTrue;
}

// --- Host context ------------------------------------------------------------------

tresult PLUGIN_API Vst2Wrapper::getName(String128 name)
{
    if (!name)
        return kInvalidArgument;
    toUtf16("VST 2 wrapper", name);
    return kResultOk;
}

tresult PLUGIN_API Vst2Wrapper::createInstance(TUID /*cid*/, TUID /*_iid*/, void** obj)
{
    if (obj)
        *obj = nullptr;
    return kResultFalse;
}

tresult PLUGIN_API Vst2Wrapper::queryInterface(const TUID _iid, void** obj)
{
    if (!obj)
        return kInvalidArgument;
    QUERY_INTERFACE(_iid, obj, FUnknown::iid, IComponentHandler)
    QUERY_INTERFACE(_iid, obj, IComponentHandler::iid, IComponentHandler)
    QUERY_INTERFACE(_iid, obj, IPlugFrame::iid, IPlugFrame)
    QUERY_INTERFACE(_iid, obj, IHostApplication::iid, IHostApplication)
    if (FUnknownPrivate::iidEqual(_iid, Linux::IRunLoop::iid)) {
        *obj = static_cast<Linux::IRunLoop*>(&runLoop);
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

} // namespace Vst
} // namespace Steinberg
