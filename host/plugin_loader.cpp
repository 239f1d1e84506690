/*
 * Loads a VST3 plug-in on Linux and builds a working component and edit controller from it.
 * PluginModule owns the dlopen handle, runs the module's entry function and holds the factory.
 * PluginInstance is made from that factory: it initialises the component and controller with one
 * host context, connects their connection points and copies the component's state into the
 * controller. start and stop bracket audio processing, and each destructor undoes its steps in
 * reverse. load_plugin chains the two steps; the module must outlive the instance, whose objects
 * run code from its library.
 */
#include "plugin_loader.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <cstring>

#include <public.sdk/source/common/memorystream.h>
#include <public.sdk/source/vst/hosting/hostclasses.h>

namespace host {

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

using GetFactoryProc = IPluginFactory* (*)();
using ModuleEntryProc = bool (*)(void*);
using ModuleExitProc = bool (*)();
using InitDllProc = bool (*)();

bool isDirectory(const std::string& path)
{
    struct stat info = {};
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

template <typename T>
void releaseAndClear(T*& object)
{
    if (object)
        object->release();
    object = nullptr;
}

} // namespace

std::string bundle_library_path(const std::string& path)
{
    std::string bundle = path;
    // Trailing slashes are dropped but a lone "/" is kept, so "Echo.vst3/" and "Echo.vst3" give
    // the same library.
    while (bundle.size() > 1 && bundle.back() == '/')
        bundle.pop_back();
    const std::string suffix = ".vst3";
    // Anything that is not an existing directory ending in .vst3 is returned unchanged and goes to
    // dlopen as a plain library path.
    if (!isDirectory(bundle) || bundle.size() <= suffix.size()
        || bundle.compare(bundle.size() - suffix.size(), suffix.size(), suffix) != 0)
        return path;
    const size_t slash = bundle.find_last_of('/');
    const std::string name = bundle.substr(slash == std::string::npos ? 0 : slash + 1);
    const std::string stem = name.substr(0, name.size() - suffix.size());
    // For example, "plugins/Echo.vst3" gives "plugins/Echo.vst3/Contents/x86_64-linux/Echo.so".
    return bundle + "/Contents/x86_64-linux/" + stem + ".so";
}

std::unique_ptr<PluginModule> PluginModule::open(const std::string& path, std::string& error)
{
    std::unique_ptr<PluginModule> module(new PluginModule());
    module->path_ = bundle_library_path(path);
    // RTLD_NOW resolves every symbol at load time, so missing ones fail here. RTLD_LOCAL keeps the
    // plug-in's symbols out of later lookups by other libraries.
    module->handle_ = dlopen(module->path_.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module->handle_) {
        const char* reason = dlerror();
        error = "cannot load " + module->path_ + ": " + (reason ? reason : "unknown error");
        // Returning null destroys the module. Its destructor closes the handle and, once entered_
        // is set, also calls the exit function.
        return nullptr;
    }
    // Linux hosts call ModuleEntry; InitDll is the fallback of other platforms.
    if (auto entry = reinterpret_cast<ModuleEntryProc>(module->symbol("ModuleEntry"))) {
        if (!entry(module->handle_)) {
            error = "ModuleEntry failed";
            return nullptr;
        }
        // entered_ tells the destructor to call an exit function. A library with neither entry
        // point is used without one.
        module->entered_ = true;
    } else if (auto init = reinterpret_cast<InitDllProc>(module->symbol("InitDll"))) {
        if (!init()) {
            error = "InitDll failed";
            return nullptr;
        }
        module->entered_ = true;
    }
    auto getFactory = reinterpret_cast<GetFactoryProc>(module->symbol("GetPluginFactory"));
    if (!getFactory) {
        error = "no GetPluginFactory in " + module->path_;
        return nullptr;
    }
    module->factory_ = getFactory();
    if (!module->factory_) {
        error = "GetPluginFactory returned no factory";
        return nullptr;
    }
    return module;
}

PluginModule::~PluginModule()
{
    // The factory is released before the exit function runs and before dlclose, because its code
    // lives in the library.
    releaseAndClear(factory_);
    if (entered_) {
        if (auto exitProc = reinterpret_cast<ModuleExitProc>(symbol("ModuleExit")))
            exitProc();
        else if (auto exitDll = reinterpret_cast<ModuleExitProc>(symbol("ExitDll")))
            exitDll();
    }
    if (handle_)
        dlclose(handle_);
}

// Drops the current factory and asks the library again; on failure, factory_ stays null.
bool PluginModule::reacquireFactory()
{
    releaseAndClear(factory_);
    if (auto getFactory = reinterpret_cast<GetFactoryProc>(symbol("GetPluginFactory")))
        factory_ = getFactory();
    return factory_ != nullptr;
}

void* PluginModule::symbol(const char* name) const
{
    return handle_ ? dlsym(handle_, name) : nullptr;
}

std::unique_ptr<PluginInstance> PluginInstance::create(PluginModule& module, std::string& error)
{
    IPluginFactory* factory = module.factory();
    std::unique_ptr<PluginInstance> instance(new PluginInstance());
    // One HostApplication serves as the context for both component and controller, and the
    // destructor deletes it.
    instance->context_ = static_cast<IHostApplication*>(new HostApplication());

    PClassInfo info;
    bool found = false;
    // The first class in the audio effect category is taken; any later ones are ignored.
    for (int32 i = 0; i < factory->countClasses() && !found; ++i)
        found = factory->getClassInfo(i, &info) == kResultOk
            && std::strcmp(info.category, kVstAudioEffectClass) == 0;
    if (!found) {
        error = "the factory has no audio module class";
        return nullptr;
    }
    if (factory->createInstance(info.cid, IComponent::iid, reinterpret_cast<void**>(&instance->component_))
            != kResultOk
        || !instance->component_) {
        error = "cannot create the component";
        return nullptr;
    }
    if (instance->component_->initialize(instance->context_) != kResultOk) {
        error = "the component refused to initialise";
        releaseAndClear(instance->component_);
        return nullptr;
    }
    // processor_ is a second interface pointer on the component and is released on its own in the
    // destructor.
    if (instance->component_->queryInterface(IAudioProcessor::iid, reinterpret_cast<void**>(&instance->processor_))
            != kResultOk
        || !instance->processor_) {
        error = "the component is no audio processor";
        return nullptr;
    }

    TUID controllerCid;
    if (instance->component_->getControllerClassId(controllerCid) != kResultOk
        || factory->createInstance(controllerCid, IEditController::iid,
                                   reinterpret_cast<void**>(&instance->controller_))
            != kResultOk
        || !instance->controller_) {
        error = "cannot create the edit controller";
        return nullptr;
    }
    if (instance->controller_->initialize(instance->context_) != kResultOk) {
        error = "the edit controller refused to initialise";
        releaseAndClear(instance->controller_);
        return nullptr;
    }

    // If either side lacks IConnectionPoint, the pair stays unconnected.
    instance->component_->queryInterface(IConnectionPoint::iid, reinterpret_cast<void**>(&instance->componentPoint_));
    instance->controller_->queryInterface(IConnectionPoint::iid, reinterpret_cast<void**>(&instance->controllerPoint_));
    if (instance->componentPoint_ && instance->controllerPoint_) {
        instance->componentPoint_->connect(instance->controllerPoint_);
        instance->controllerPoint_->connect(instance->componentPoint_);
    }
    // The controller starts from the component's current state. The result is ignored, so a failed
    // sync does not fail creation.
    instance->syncController();
    return instance;
}

PluginInstance::~PluginInstance()
{
    // Processing stops first, then the pair is disconnected and the controller is terminated
    // before the component. The host context is deleted last, because both were initialised with
    // it.
    stop();
    if (componentPoint_ && controllerPoint_) {
        componentPoint_->disconnect(controllerPoint_);
        controllerPoint_->disconnect(componentPoint_);
    }
    releaseAndClear(componentPoint_);
    releaseAndClear(controllerPoint_);
    if (controller_)
        controller_->terminate();
    releaseAndClear(controller_);
    releaseAndClear(processor_);
    if (component_)
        component_->terminate();
    releaseAndClear(component_);
    // The SDK's host application does no reference counting: it is deleted.
    delete static_cast<HostApplication*>(static_cast<IHostApplication*>(context_));
    context_ = nullptr;
}

bool PluginInstance::start(double sampleRate, int32 maxSamples, int32 channels, int32 processMode)
{
    // Any channel count other than 1 is set up as stereo, with the same arrangement on the single
    // input bus and the single output bus.
    SpeakerArrangement arrangement = channels == 1 ? SpeakerArr::kMono : SpeakerArr::kStereo;
    if (processor_->setBusArrangements(&arrangement, 1, &arrangement, 1) != kResultTrue)
        return false;
    ProcessSetup setup = {processMode, kSample32, maxSamples, sampleRate};
    if (processor_->setupProcessing(setup) != kResultOk)
        return false;
    if (component_->setActive(true) != kResultOk)
        return false;
    active_ = true;
    // A refused setProcessing still leaves start successful and the component active. processing_
    // records only whether it was accepted, so stop knows whether to undo it.
    processing_ = processor_->setProcessing(true) == kResultOk;
    return true;
}

void PluginInstance::stop()
{
    // The flags make a second stop do nothing, so the destructor can call it after the owner
    // already has.
    if (processing_ && processor_)
        processor_->setProcessing(false);
    processing_ = false;
    if (active_ && component_)
        component_->setActive(false);
    active_ = false;
}

bool PluginInstance::syncController()
{
    MemoryStream stream;
    if (component_->getState(&stream) != kResultOk)
        return false;
    int64 position = 0;
    // The stream is rewound after getState so that setComponentState reads it from the start.
    stream.seek(0, IBStream::kIBSeekSet, &position);
    return controller_->setComponentState(&stream) == kResultOk;
}

bool load_plugin(const std::string& given, LoadedPlugin& plugin, std::string& error)
{
    // A bare name would send dlopen searching the library path instead of here.
    const std::string path = given.find('/') == std::string::npos ? "./" + given : given;
    plugin.module = PluginModule::open(path, error);
    if (!plugin.module)
        return false;
    std::string reason;
    // If creation fails, plugin.module stays loaded in plugin, and the instance's reason is
    // prefixed with the path.
    plugin.instance = PluginInstance::create(*plugin.module, reason);
    if (!plugin.instance) {
        error = "plug-in \"" + path + "\": " + reason;
        return false;
    }
    return true;
}

} // namespace host
