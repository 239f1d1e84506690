// A VST 3 scan as a Linux host makes one: every bundle in the folders given,
// loaded through its entry points, one line per class of its factory:
//   BUNDLE <tab> CATEGORY <tab> NAME <tab> VERSION (empty without IPluginFactory2)
// Exit status 0 when every bundle found loaded, 1 otherwise.
#include <dirent.h>

#include <cstdio>
#include <string>

#include "plugin_loader.h"

int main(int argc, char** argv)
{
    int status = 0;
    for (int a = 1; a < argc; ++a) {
        DIR* folder = opendir(argv[a]);
        if (!folder)
            continue;
        while (const dirent* entry = readdir(folder)) {
            const std::string name = entry->d_name;
            if (name.size() <= 5 || name.compare(name.size() - 5, 5, ".vst3") != 0)
                continue;
            const std::string bundle = std::string(argv[a]) + "/" + name;
            std::string error;
            auto module = host::PluginModule::open(bundle, error);
            if (!module) {
                std::fprintf(stderr, "vst3_scan: %s: %s\n", bundle.c_str(), error.c_str());
                status = 1;
                continue;
            }
            Steinberg::IPluginFactory* factory = module->factory();
            Steinberg::FUnknownPtr<Steinberg::IPluginFactory2> factory2(factory);
            for (Steinberg::int32 i = 0; i < factory->countClasses(); ++i) {
                Steinberg::PClassInfo info{};
                Steinberg::PClassInfo2 info2{};
                if (factory->getClassInfo(i, &info) != Steinberg::kResultOk)
                    continue;
                const bool versioned = factory2 && factory2->getClassInfo2(i, &info2) == Steinberg::kResultOk;
                std::printf("%s\t%s\t%s\t%s\n", bundle.c_str(), info.category, info.name,
                            versioned ? info2.version : "");
            }
        }
        closedir(folder);
    }
    return status;
}
