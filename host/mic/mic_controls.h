// The microphone chain's controls as trumblex44-mic names them: the control
// inputs of the plug-in's LV2 bundle, found through lilv as the filter chain
// finds it, by title, range and unit, and the names the chain gives them.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "param_settings.h"

namespace mic {

// The node of the chain's config ("Trumblex44 microphone") that carries the
// plug-in's controls: the chain's input side.
constexpr const char* kChainNode = "capture.trumblex44_microphone";

struct Controls {
    // The control inputs in port order, the host's bypass left out, as
    // trumblex44-render --set takes them; the id is the port index.
    std::vector<host::ParamInfo> params;
    // The LV2 port symbol of each, by id: the filter chain names ports by it.
    std::map<Steinberg::Vst::ParamID, std::string> symbols;
    // The symbol of the port the plug-in designates as its bypass (lv2:enabled).
    std::string enabledSymbol;
};

// The controls from the LV2 plug-in found on LV2_PATH (lilv's default folders
// without it); false with a one-line reason when it is not there.
bool chain_controls(Controls& controls, std::string& error);

// The filter chain's name for a control: the node name in the config, a
// colon, the LV2 port symbol ("trumblex44:res_n" for "Res N").
std::string chain_name(const Controls& controls, const host::ParamInfo& control);
// The host's bypass, which is no parameter of the plug-in.
std::string chain_enabled_name(const Controls& controls);

} // namespace mic
