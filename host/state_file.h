// The plug-in's state in a file of the user's, as the live host keeps it and
// the render tool reads it. It is written through a temporary file and a
// rename, so an interrupted save never leaves a half-written state behind.
#pragma once

#include <string>

#include <pluginterfaces/vst/ivstcomponent.h>

namespace host {

enum class state_load_t { kLoaded, kMissing, kRefused };

// A state is accepted only when it has the size of the component's own state
// and every value is a finite normalised number; else the file is left as it is.
state_load_t load_state_file(Steinberg::Vst::IComponent* component, const std::string& path,
                                  std::string& error);
// Whether a state can be saved at path later: its folder exists and is writable.
bool state_file_savable(const std::string& path, std::string& error);
bool save_state_file(Steinberg::Vst::IComponent* component, const std::string& path, std::string& error);

} // namespace host
