// The library's Linux entry and exit, as hosts look for them. The plug-in
// defines InitModule and DeinitModule; ModuleEntry runs InitModule once.
#pragma once

#include <pluginterfaces/base/fplatform.h>

bool InitModule();
bool DeinitModule();

extern "C" {
SMTG_EXPORT_SYMBOL bool ModuleEntry(void* sharedLibraryHandle);
SMTG_EXPORT_SYMBOL bool ModuleExit();
}

// The handle the host passed to ModuleEntry; null before and after.
extern void* moduleHandle;

namespace Steinberg {
// The folder that holds the library (no trailing slash); empty if unknown.
const char* getModuleFolder();
} // namespace Steinberg
