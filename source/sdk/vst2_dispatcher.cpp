// The VST 2 dispatcher: opcodes to the wrapper's concerns, and the texts and
// pin descriptions it answers itself.
#include "sdk/vst2_wrapper.h"

#include <climits>
#include <cstdio>
#include <cstring>

#include "sdk/vst2_text.h"

namespace Steinberg {
namespace Vst {

// Opcodes a host may send from its audio thread: these never touch the
// controller and never wait.
bool Vst2Wrapper::isAudioThreadOpcode(int opcode)
{
    switch (opcode) {
    case effProcessEvents:
    case effStartProcess:
    case effStopProcess:
    case effSetTotalSampleToProcess:
    case effSetProcessPrecision:
    case effVendorSpecific:
    case Vst2Abi::kEffSetBypass:
        return true;
    default:
        return false;
    }
}

VstIntPtr Vst2Wrapper::dispatch(int opcode, int index, VstIntPtr value, void* ptr, float opt)
{
    if (!isAudioThreadOpcode(opcode))
        syncMainThread();

    switch (opcode) {
    case effOpen:
        return 0;
    case effGetProgram:
        return currentProgram();
    case effSetProgram:
        setProgram(value);
        return 0;
    case effGetProgramName:
        programName(static_cast<int>(currentProgram()), static_cast<char*>(ptr));
        return 0;
    case effGetProgramNameIndexed:
        return programName(index, static_cast<char*>(ptr));
    case Vst2Abi::kEffBeginSetProgram:
    case Vst2Abi::kEffEndSetProgram:
        return 0;
    case Vst2Abi::kEffSetBypass:
        return setBypass(value != 0);
    case effGetParamLabel:
    case effGetParamDisplay:
    case effGetParamName:
        return paramText(opcode, index, static_cast<char*>(ptr));
    case effString2Parameter: {
        if (!validIndex(index) || !ptr)
            return 0;
        String128 text;
        vst2ToUtf16(static_cast<const char*>(ptr), text);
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
        return setBlockSize(value);
    case effMainsChanged:
        setMains(value != 0);
        return 0;
    // Hosts may send these from the audio thread, which must not wait: when
    // a set-up change holds the gate they are left to mains on and off.
    case effStartProcess:
        if (gate.enterAudio()) {
            startProcessing();
            gate.leaveAudio();
        }
        return 0;
    case effStopProcess:
        if (gate.enterAudio()) {
            stopProcessing();
            gate.leaveAudio();
        }
        return 0;
    case Vst2Abi::kEffIdle:
        return 0;
    case Vst2Abi::kEffGetParameterProperties:
        return parameterProperties(index, ptr);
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
        vst2CopyText(effectName, static_cast<char*>(ptr), Vst2Abi::kEffectNameSize);
        return 1;
    case effGetVendorString:
        if (!ptr)
            return 0;
        vst2CopyText(vendorName, static_cast<char*>(ptr), Vst2Abi::kVendorTextSize);
        return 1;
    case effGetProductString:
        if (!ptr)
            return 0;
        vst2CopyText(effectName, static_cast<char*>(ptr), Vst2Abi::kVendorTextSize);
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
    if (!text)
        return 0;
    const size_t size = opcode == effGetParamName ? paramNameSize : Vst2Abi::kParamTextSize;
    if (!validIndex(index))
        return 0;
    const ParamID id = paramIds[static_cast<size_t>(index)];
    std::string result;
    if (opcode == effGetParamDisplay) {
        String128 display = {};
        if (controller->getParamStringByValue(id, values.load(index), display) != kResultOk)
            return 0;
        result = vst2ToUtf8(display, 128);
        // A cut text can mislead ("Cosmic " for two models): the value's
        // number says which one it is.
        if (result.size() >= size) {
            char number[32];
            std::snprintf(number, sizeof number, "%g", controller->normalizedParamToPlain(id, values.load(index)));
            result = number;
        }
    } else {
        ParameterInfo info = {};
        if (controller->getParameterInfo(paramInfoIndex[static_cast<size_t>(index)], info) != kResultOk)
            return 0;
        result = opcode == effGetParamName ? vst2ToUtf8(info.title, 128) : vst2ToUtf8(info.units, 128);
    }
    vst2CopyText(result, text, size);
    return 1;
}

// Hosts that ask get the whole name, which effGetParamName cannot give them.
VstIntPtr Vst2Wrapper::parameterProperties(int index, void* ptr)
{
    if (!ptr || !validIndex(index))
        return 0;
    ParameterInfo info = {};
    if (controller->getParameterInfo(paramInfoIndex[static_cast<size_t>(index)], info) != kResultOk)
        return 0;
    auto* properties = static_cast<Vst2Abi::ParameterProperties*>(ptr);
    std::memset(properties, 0, sizeof *properties);
    const std::string title = vst2ToUtf8(info.title, 128);
    const std::string shortTitle = vst2ToUtf8(info.shortTitle, 128);
    vst2CopyText(title, properties->label, sizeof properties->label);
    vst2CopyText(shortTitle.empty() ? title : shortTitle, properties->shortLabel, sizeof properties->shortLabel);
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
    vst2CopyText(label, pin->label, sizeof pin->label);
    vst2CopyText(shortLabel, pin->shortLabel, sizeof pin->shortLabel);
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
    if (!std::strcmp(text, "bypass"))
        return hasBypass ? 1 : -1;
    static const char* const cannot[] = {"sendVstEvents", "sendVstMidiEvent", "receiveVstEvents",
                                         "receiveVstMidiEvent", "midiProgramNames", "offline"};
    for (const char* item : cannot)
        if (!std::strcmp(text, item))
            return -1;
    return 0;
}


} // namespace Vst
} // namespace Steinberg
