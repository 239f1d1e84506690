#include <pluginterfaces/base/funknown.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>

#include "plugin/plug_controller.h"
#include "plugin/plug_processor.h"
#include "plugin/vendor.h"
#include "sdk/pluginfactory.h"
#include "shell/entry.h"
#include "shell/registry.h"

using namespace Steinberg;

namespace {

constexpr const char* kSdkVersion = "VST 3.6.9";

FUID classId(const char* text)
{
    FUID cid;
    cid.fromString(text);
    return cid;
}

} // namespace

IPluginFactory* PLUGIN_API GetPluginFactory()
{
    if (gPluginFactory) {
        gPluginFactory->addRef();
        return gPluginFactory;
    }
    // A host that skipped the init entry still gets the registered classes.
    if (!is_registered())
        initialise_plugin();

    static const PFactoryInfo factoryInfo(HelloWorld::kVendorName, HelloWorld::kVendorUrl,
                                          HelloWorld::kVendorMailLink, PFactoryInfo::kUnicode);
    static const PClassInfo2 processorClass(classId(get_processor_cid()), PClassInfo::kManyInstances,
                                            kVstAudioEffectClass, get_product_name(), Vst::kDistributable,
                                            "Fx", nullptr, get_version(), kSdkVersion);
    static const PClassInfo2 controllerClass(classId(get_controller_cid()), PClassInfo::kManyInstances,
                                             kVstComponentControllerClass, get_product_name(), 0, "", nullptr,
                                             get_version(), kSdkVersion);

    gPluginFactory = new CPluginFactory(factoryInfo);
    gPluginFactory->registerClass(&processorClass, HelloWorld::PlugProcessor::createInstance);
    gPluginFactory->registerClass(&controllerClass, HelloWorld::PlugController::createInstance);
    return gPluginFactory;
}
