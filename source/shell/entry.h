// The library's initialisation routine and its VST 3 entry points. The VST 2
// entry calls initialise_plugin and GetPluginFactory too.
#pragma once

#include <pluginterfaces/base/fplatform.h>
#include <pluginterfaces/base/ipluginbase.h>

// Fills the registries once; true when that registration succeeded.
bool initialise_plugin();

extern "C" {
SMTG_EXPORT_SYMBOL Steinberg::IPluginFactory* PLUGIN_API GetPluginFactory();
SMTG_EXPORT_SYMBOL bool InitDll();
SMTG_EXPORT_SYMBOL bool ExitDll();
}
