// Loads a VST 3 bundle the way a Linux host does (dlopen, ModuleEntry,
// GetPluginFactory) and makes a connected processor/controller pair.
#pragma once

#include <memory>
#include <string>

#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivsthostapplication.h>
#include <pluginterfaces/vst/ivstmessage.h>

namespace host {

// The library inside a bundle folder (Name.vst3/Contents/x86_64-linux/Name.so),
// or path itself when it does not name a bundle folder.
std::string bundle_library_path(const std::string& path);

class PluginModule {
public:
    // Null with error filled when the library, an entry point or the factory
    // is missing, or when the library's initialisation fails.
    static std::unique_ptr<PluginModule> open(const std::string& path, std::string& error);
    ~PluginModule();

    PluginModule(const PluginModule&) = delete;
    PluginModule& operator=(const PluginModule&) = delete;

    Steinberg::IPluginFactory* factory() const { return factory_; }
    // Releases the factory and asks the library for it again, as a host
    // does when it rescans; false when no factory comes back.
    bool reacquireFactory();
    void* symbol(const char* name) const;
    const std::string& libraryPath() const { return path_; }

private:
    PluginModule() = default;

    void* handle_ = nullptr;
    bool entered_ = false;
    std::string path_;
    Steinberg::IPluginFactory* factory_ = nullptr;
};

class PluginInstance {
public:
    // Creates the factory's first "Audio Module Class" and its controller,
    // initialises both with a host context, connects them and hands the
    // component's state to the controller. Null with error filled on failure.
    static std::unique_ptr<PluginInstance> create(PluginModule& module, std::string& error);
    ~PluginInstance();

    PluginInstance(const PluginInstance&) = delete;
    PluginInstance& operator=(const PluginInstance&) = delete;

    // Stereo in and out (or channels), processing setup, activation and
    // processing switched on. False when the plug-in refuses a step.
    // processMode: kRealtime for live hosts, kOffline for exports.
    bool start(double sampleRate, Steinberg::int32 maxSamples, Steinberg::int32 channels = 2,
               Steinberg::int32 processMode = Steinberg::Vst::kRealtime);
    // Processing and activation switched off again.
    void stop();
    // Copies the component's state to the controller (setComponentState).
    bool syncController();

    Steinberg::Vst::IComponent* component() const { return component_; }
    Steinberg::Vst::IAudioProcessor* processor() const { return processor_; }
    Steinberg::Vst::IEditController* controller() const { return controller_; }

private:
    PluginInstance() = default;

    Steinberg::FUnknown* context_ = nullptr;
    Steinberg::Vst::IComponent* component_ = nullptr;
    Steinberg::Vst::IAudioProcessor* processor_ = nullptr;
    Steinberg::Vst::IEditController* controller_ = nullptr;
    Steinberg::Vst::IConnectionPoint* componentPoint_ = nullptr;
    Steinberg::Vst::IConnectionPoint* controllerPoint_ = nullptr;
    bool active_ = false;
    bool processing_ = false;
};

// A loaded bundle and its one processor/controller pair, as the command-line
// hosts use them.
struct LoadedPlugin {
    std::unique_ptr<PluginModule> module;
    std::unique_ptr<PluginInstance> instance;
};

// Loads the bundle at path (a bare name is taken from the current folder,
// not from the library path) and creates its pair; false with a one-line error.
bool load_plugin(const std::string& path, LoadedPlugin& plugin, std::string& error);

} // namespace host
