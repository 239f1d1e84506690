#include <new>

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
    // A host that skipped the init entry still gets the registered classes;
    // after a failed registration it gets none.
    if (!initialise_plugin())
        return nullptr;
    if (gPluginFactory) {
        gPluginFactory->addRef();
        return gPluginFactory;
    }

    static const PFactoryInfo factoryInfo(HelloWorld::kVendorName, HelloWorld::kVendorUrl,
                                          HelloWorld::kVendorMailLink, PFactoryInfo::kUnicode);
    static const PClassInfo2 processorClass(classId(get_processor_cid()), PClassInfo::kManyInstances,
                                            kVstAudioEffectClass, get_product_name(), Vst::kDistributable,
                                            "Fx", nullptr, get_version(), kSdkVersion);
    static const PClassInfo2 controllerClass(classId(get_controller_cid()), PClassInfo::kManyInstances,
                                             kVstComponentControllerClass, get_product_name(), 0, "", nullptr,
                                             get_version(), kSdkVersion);
    auto* factory = new (std::nothrow) CPluginFactory(factoryInfo);
    if (!factory)
        return nullptr;
    if (!factory->registerClass(&processorClass, HelloWorld::PlugProcessor::createInstance)
        || !factory->registerClass(&controllerClass, HelloWorld::PlugController::createInstance)) {
        factory->release();
        return nullptr;
    }
    gPluginFactory = factory;
    return factory;
}
