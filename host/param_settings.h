// The plug-in's parameters as a host sees them through the edit controller,
// and the settings given on a command line (--model, --preset, --set) turned
// into normalised changes.
#pragma once

#include <map>
#include <string>
#include <vector>

#include <pluginterfaces/vst/ivsteditcontroller.h>

namespace host {

struct ParamInfo {
    Steinberg::Vst::ParamID id = 0;
    std::string title;
    std::string unit;
    double minPlain = 0;
    double maxPlain = 0;
    // The plug-in's names for the whole values minPlain, minPlain + 1, ...
    // where it gives names rather than numbers (Model); empty otherwise.
    std::vector<std::string> valueNames;
};

struct ParamChange {
    Steinberg::Vst::ParamID id = 0;
    double normalized = 0;
};

struct ParamAssignment {
    std::string title;
    std::string value; // plain value as typed
};

struct ParamSettings {
    std::string model;                 // empty: keep the plug-in's model
    int preset = 0;                    // 0: no preset load, else slot 1-4
    std::vector<ParamAssignment> sets; // in command-line order
};

std::vector<ParamInfo> read_params(Steinberg::Vst::IEditController* controller);

// Naming the slot the plug-in is at loads nothing, yet --preset always loads:
// true, with a change to another slot in passBy, when changes name that slot
// (the controller knowing the plug-in's state). The caller applies passBy in a
// call of its own first.
bool program_pass_by(Steinberg::Vst::IEditController* controller, const std::vector<ParamChange>& changes,
                     ParamChange& passBy);

// Title match without regard to case, spaces, hyphens or underscores, so an
// LV2 port symbol ("res_n") names its parameter too; null when none matches.
const ParamInfo* find_param(const std::vector<ParamInfo>& params, const std::string& title);

// "TITLE=PLAIN" split at its first '='; false without a title or a value.
bool parse_assignment(const std::string& text, ParamAssignment& assignment);

// The plain values of assignments, checked as --set checks them: a known
// title, a plain number (a whole one where the parameter takes only those),
// inside the range. A later value for the same parameter replaces an earlier
// one. False with a one-line reason; option names the way the user gave them
// ("--set", "set").
bool resolve_assignments(const std::vector<ParamInfo>& params, const std::vector<ParamAssignment>& sets,
                         const std::string& option, std::map<Steinberg::Vst::ParamID, double>& plainValues,
                         std::string& error);

// The changes for the settings: "Preset" first, so that the slot loads before
// the explicit values, then the rest in id order. A later value for the same
// parameter replaces an earlier one; a parameter with names for its values
// (Model) takes a name as well as a number. False with a one-line reason for an unknown name or a value outside
// a parameter's range.
bool resolve_settings(Steinberg::Vst::IEditController* controller, const std::vector<ParamInfo>& params,
                      const ParamSettings& settings, std::vector<ParamChange>& changes, std::string& error);

// The plain value a parameter's name for it stands for ("rusty-tin" for
// "Rusty Tin": without regard to case, spaces, hyphens or underscores); false
// when no name matches.
bool named_value(const ParamInfo& param, const std::string& text, double& plain);

// The name of the model the controller holds; empty without a "Model" parameter.
std::string current_model_name(Steinberg::Vst::IEditController* controller, const std::vector<ParamInfo>& params);

// The controller's text for a value ("0.80", "3").
std::string param_value_text(Steinberg::Vst::IEditController* controller, Steinberg::Vst::ParamID id,
                             double normalized);

} // namespace host
