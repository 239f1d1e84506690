#include "mic_controls.h"

#include <cctype>

#include "engine/model_table.h"
#include "lv2/lv2_ports.h"
#include "params/param_spec.h"
#include "params/params.h"
#include "shell/registry.h"

namespace mic {

namespace {

constexpr const char* kPluginNode = "trumblex44";

bool registered()
{
    return register_once(register_parameters) == 0;
}

} // namespace

std::vector<host::ParamInfo> chain_controls(std::string& error)
{
    std::vector<host::ParamInfo> controls;
    if (!registered()) {
        error = "the plug-in's parameter records did not register";
        return controls;
    }
    for (const char* shortId : trumblex44_lv2::kControlShortIds) {
        const CParamSpec* spec = find_param_spec(shortId);
        if (!spec) {
            error = std::string("no parameter record \"") + shortId + "\"";
            return {};
        }
        host::ParamInfo control;
        control.id = static_cast<Steinberg::Vst::ParamID>(spec->paramId);
        control.title = spec->title;
        control.unit = spec->unitLabel;
        control.minPlain = spec->minValue;
        control.maxPlain = spec->maxValue;
        if (spec == &paramModel())
            for (const model_t& model : kModels)
                control.valueNames.push_back(model.name);
        controls.push_back(control);
    }
    return controls;
}

// The port symbols are the titles in lower case, spaces as underscores.
std::string chain_name(const host::ParamInfo& control)
{
    std::string name = std::string(kPluginNode) + ":";
    for (char c : control.title)
        name += c == ' ' ? '_' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return name;
}

std::string chain_enabled_name()
{
    return std::string(kPluginNode) + ":enabled";
}

} // namespace mic
