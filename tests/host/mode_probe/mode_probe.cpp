// A plug-in for testing hosts: its output tells the process modes it was
// set up and called with. Every output sample is
//   setup mode / 4 + process call's mode / 16
// so kRealtime (0) throughout gives silence and kOffline (2) gives 0.625.
#include <pluginterfaces/base/funknown.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <public.sdk/source/vst/vsteditcontroller.h>

#include "sdk/pluginfactory.h"
#include "sdk/vstaudioeffect.h"

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

const FUID kProcessorId(0x6d6f6465, 0x70726f62, 0x65000000, 0x00000001);
const FUID kControllerId(0x6d6f6465, 0x70726f62, 0x65000000, 0x00000002);

class ModeProbe : public AudioEffect {
public:
    ModeProbe() { setControllerClass(kControllerId); }

    tresult PLUGIN_API initialize(FUnknown* context) SMTG_OVERRIDE
    {
        const tresult result = AudioEffect::initialize(context);
        if (result != kResultOk)
            return result;
        addAudioInput(STR16("In"), SpeakerArr::kStereo);
        addAudioOutput(STR16("Out"), SpeakerArr::kStereo);
        return kResultOk;
    }

    tresult PLUGIN_API process(ProcessData& data) SMTG_OVERRIDE
    {
        const float mark = static_cast<float>(processSetup.processMode) / 4.f +
                           static_cast<float>(data.processMode) / 16.f;
        for (int32 bus = 0; bus < data.numOutputs; ++bus)
            for (int32 c = 0; c < data.outputs[bus].numChannels; ++c)
                for (int32 i = 0; i < data.numSamples; ++i)
                    data.outputs[bus].channelBuffers32[c][i] = mark;
        return kResultOk;
    }

    static FUnknown* create(void*) { return static_cast<IAudioProcessor*>(new ModeProbe); }
};

FUnknown* createController(void*) { return static_cast<IEditController*>(new EditController); }

} // namespace

SMTG_EXPORT_SYMBOL IPluginFactory* PLUGIN_API GetPluginFactory()
{
    if (gPluginFactory) {
        gPluginFactory->addRef();
        return gPluginFactory;
    }
    static const PFactoryInfo factoryInfo("Trumblex44 tests", "", "", PFactoryInfo::kUnicode);
    gPluginFactory = new CPluginFactory(factoryInfo);
    const PClassInfo2 processor(kProcessorId.toTUID(), PClassInfo::kManyInstances, kVstAudioEffectClass,
                                "Mode probe", 0, "Fx", "Trumblex44 tests", "1.0.0", kVstVersionString);
    const PClassInfo2 controller(kControllerId.toTUID(), PClassInfo::kManyInstances, kVstComponentControllerClass,
                                 "Mode probe", 0, "", "Trumblex44 tests", "1.0.0", kVstVersionString);
    gPluginFactory->registerClass(&processor, ModeProbe::create);
    gPluginFactory->registerClass(&controller, createController);
    return gPluginFactory;
}
