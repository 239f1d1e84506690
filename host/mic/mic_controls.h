// The microphone chain's controls as trumblex44-mic names them: the plug-in's
// own parameter records behind the LV2 control ports, by title, range and
// unit, and the names the filter chain gives them.
#pragma once

#include <string>
#include <vector>

#include "param_settings.h"

namespace mic {

// The node of the chain's config ("Trumblex44 microphone") that carries the
// plug-in's controls: the chain's input side.
constexpr const char* kChainNode = "capture.trumblex44_microphone";

// The controls, in port order; empty with a reason when the records are not there.
std::vector<host::ParamInfo> chain_controls(std::string& error);

// The filter chain's name for a control: the node name in the config, a
// colon, the LV2 port symbol ("trumblex44:res_n" for "Res N").
std::string chain_name(const host::ParamInfo& control);
// The host's bypass, which is no parameter of the plug-in.
std::string chain_enabled_name();

} // namespace mic
