// The plug-in's parameters as the render tool sees them through the edit
// controller, and the command-line settings turned into normalised changes.
#pragma once

#include <string>
#include <vector>

#include <pluginterfaces/vst/ivsteditcontroller.h>

#include "render_options.h"

struct render_param_t {
    Steinberg::Vst::ParamID id = 0;
    std::string title;
    std::string unit;
    double minPlain = 0;
    double maxPlain = 0;
};

struct render_change_t {
    Steinberg::Vst::ParamID id = 0;
    double normalized = 0;
};

std::vector<render_param_t> render_read_params(Steinberg::Vst::IEditController* controller);

// Case-insensitive title match; null when no parameter has that title.
const render_param_t* render_find_param(const std::vector<render_param_t>& params,
                                        const std::string& title);

// The changes for --preset, --model and --set: "Preset" first, so that the
// slot loads before the explicit values, then the rest in id order. A later
// value for the same parameter replaces an earlier one. False with a one-line
// reason for an unknown name or a value outside a parameter's range.
bool render_resolve_changes(Steinberg::Vst::IEditController* controller,
                            const std::vector<render_param_t>& params,
                            const render_options_t& options,
                            std::vector<render_change_t>& changes, std::string& error);

// The name of the model the controller holds; empty without a "Model" parameter.
std::string render_current_model(Steinberg::Vst::IEditController* controller,
                                 const std::vector<render_param_t>& params);

// The controller's text for a value ("0.80", "3").
std::string render_value_text(Steinberg::Vst::IEditController* controller,
                              Steinberg::Vst::ParamID id, double normalized);
