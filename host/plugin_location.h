// Where the programs find the plug-in when no --plugin names it: beside the
// program in a build folder, else in the VST 3 folders a Linux host scans,
// its own installation's first, so a packaged program loads the packaged plug-in.
#pragma once

#include <string>

namespace host {

constexpr const char* kBundleName = "Trumblex44.vst3";

// The bundle beside the program, in ../lib/vst3 from the program's folder,
// ~/.vst3, /usr/lib/vst3 or /usr/local/lib/vst3, the first that exists; empty
// with a one-line error when none does.
std::string find_default_plugin(std::string& error);

// given when it is not empty, else the default plug-in.
std::string plugin_to_load(const std::string& given, std::string& error);

} // namespace host
