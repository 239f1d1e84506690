#include "sdk/linuxmain.h"

#include <dlfcn.h>

#include <string>

void* moduleHandle = nullptr;

namespace {

int moduleCounter = 0;

} // namespace

bool ModuleEntry(void* sharedLibraryHandle)
{
    // Hosts may enter more than once; only the first entry initialises.
    if (++moduleCounter > 1)
        return true;
    moduleHandle = sharedLibraryHandle;
    if (!InitModule()) {
        --moduleCounter;
        moduleHandle = nullptr;
        return false;
    }
    return true;
}

bool ModuleExit()
{
    if (moduleCounter == 0)
        return false;
    if (--moduleCounter == 0) {
        DeinitModule();
        moduleHandle = nullptr;
    }
    return true;
}

namespace Steinberg {

const char* getModuleFolder()
{
    // Found through this code's own address, so it also works when a VST 2
    // host loaded the library without calling ModuleEntry.
    static const std::string folder = [] {
        Dl_info info = {};
        if (!dladdr(reinterpret_cast<void*>(&getModuleFolder), &info) || !info.dli_fname)
            return std::string();
        std::string path = info.dli_fname;
        const size_t slash = path.find_last_of('/');
        return slash == std::string::npos ? std::string() : path.substr(0, slash);
    }();
    return folder.c_str();
}

} // namespace Steinberg
