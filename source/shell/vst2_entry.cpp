// The VST 2 entry points: the wrapper around the plug-in's own VST 3 factory.
#include <pluginterfaces/base/fplatform.h>
#include <pluginterfaces/base/funknown.h>

#include "sdk/vst2_wrapper.h"
#include "shell/entry.h"
#include "shell/registry.h"

using namespace Steinberg;

namespace {

Vst::Vst2Wrapper* create_vst2_wrapper(audioMasterCallback host)
{
    FUID processorCid;
    if (!processorCid.fromString(get_processor_cid()))
        return nullptr;
    TUID cid;
    processorCid.toTUID(cid);
    IPluginFactory* factory = GetPluginFactory();
    if (!factory)
        return nullptr;
    Vst::Vst2Wrapper* wrapper = Vst::Vst2Wrapper::create(factory, cid, get_plugin_code(), host);
    // The wrapper holds its own reference.
    factory->release();
    return wrapper;
}

AEffect* vst2_entry(audioMasterCallback host)
{
    if (!host)
        return nullptr;
    // Nothing may cross into the host as an exception: memory running out
    // gives no effect.
    try {
        // A host that does not even know its version is too old for us.
        if (host(nullptr, audioMasterVersion, 0, 0, nullptr, 0.f) == 0)
            return nullptr;
        if (!initialise_plugin())
            return nullptr;
        Vst::Vst2Wrapper* wrapper = create_vst2_wrapper(host);
        return wrapper ? wrapper->getAEffect() : nullptr;
    } catch (...) {
        return nullptr;
    }
}

} // namespace

extern "C" {

SMTG_EXPORT_SYMBOL AEffect* VSTPluginMain(audioMasterCallback host)
{
    return vst2_entry(host);
}

// For hosts that look for the older name.
SMTG_EXPORT_SYMBOL AEffect* MAIN(audioMasterCallback host)
{
    return vst2_entry(host);
}

} // extern "C"
