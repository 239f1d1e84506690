// The plug-in's state in a file of the user's: read at start when the file
// exists, written on every clean exit through a temporary file and a rename,
// so an interrupted save never leaves a half-written state behind.
#pragma once

#include <string>

#include <pluginterfaces/vst/ivstcomponent.h>

enum class live_state_load_t { kLoaded, kMissing, kRefused };

// A state is accepted only when it has the size of the component's own state
// and every value is a finite normalised number; else the file is left as it is.
live_state_load_t live_load_state(Steinberg::Vst::IComponent* component, const std::string& path,
                                  std::string& error);
// Whether a state can be saved at path later: its folder exists and is writable.
bool live_state_savable(const std::string& path, std::string& error);
bool live_save_state(Steinberg::Vst::IComponent* component, const std::string& path, std::string& error);
