/*
 * Reads each parameter the edit controller reports into a ParamInfo: a UTF-8 title and unit, a
 * plain range, and value names for whole-number parameters. It also turns command-line settings
 * into normalised ParamChange values. resolve_settings gathers plain values by id in a map, in
 * this order: Preset, then Model by number or name, then the --set assignments. A later entry
 * therefore overwrites an earlier one. Each value is then normalised, and the Preset change is
 * moved to the front. Titles and value names are compared after folding, and errors come back as
 * one-line text.
 */
#include "param_settings.h"

#include <cctype>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace host {

namespace {

// Converts a UTF-16 buffer to UTF-8, stopping at the first zero or at capacity. A high surrogate
// followed by a low one becomes one code point, so 0xD83D 0xDE00 gives 0x1F600. Each code point is
// then written as one to four bytes, chosen by the 0x80, 0x800 and 0x10000 bounds.
std::string utf8_from(const TChar* text, size_t capacity)
{
    std::string out;
    for (size_t i = 0; i < capacity && text[i]; ++i) {
        uint32 c = static_cast<char16>(text[i]);
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < capacity) {
            const uint32 low = static_cast<char16>(text[i + 1]);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                ++i;
            }
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// Titles match without regard to case, spaces, hyphens or underscores, so the
// LV2 face's port symbols ("res_n" for "Res N") name the parameters too.
std::string folded_title(const std::string& text)
{
    std::string key;
    for (unsigned char c : text) {
        if (c != ' ' && c != '-' && c != '_')
            key += static_cast<char>(std::tolower(c));
    }
    return key;
}

bool same_title(const std::string& a, const std::string& b)
{
    return folded_title(a) == folded_title(b);
}

// Digits with an optional sign and decimal point, nothing else: no hex, no
// exponent, no "inf". The length of the number at the start of text.
size_t decimal_length(const std::string& text, bool wholeOnly)
{
    // At most one leading sign is skipped. With wholeOnly set, a '.' ends the number, so "2.5"
    // gives length 1.
    size_t i = text.empty() || (text[0] != '+' && text[0] != '-') ? 0 : 1;
    size_t digits = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i)
        ++digits;
    if (!wholeOnly && i < text.size() && text[i] == '.') {
        for (++i; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i)
            ++digits;
    }
    // A sign or point without digits is no number, so "-" and "." give 0. "5." gives 2.
    return digits == 0 ? 0 : i;
}

// The plug-in reports no step counts; these take whole numbers only.
bool whole_numbers_only(const ParamInfo& param)
{
    return same_title(param.title, "Model") || same_title(param.title, "Preset") || same_title(param.title, "Save");
}

// The plug-in labels Frequency "us", but its values are knob positions that
// each model maps onto its own range in Hz.
std::string shown_unit(const ParamInfo& param)
{
    return same_title(param.title, "Frequency") ? std::string() : param.unit;
}

bool parse_plain(const ParamInfo& param, const std::string& text, const std::string& option, double& value,
                 std::string& error)
{
    // Success needs the whole text to be a number of the allowed form, which keeps strtod to plain
    // decimals. Otherwise the likeliest error is chosen: a unit, then a decimal where only whole
    // numbers are taken, then no number at all.
    const bool whole = whole_numbers_only(param);
    const size_t length = decimal_length(text, whole);
    if (length == text.size()) {
        value = std::strtod(text.c_str(), nullptr);
        return true;
    }
    const std::string setting = "(" + option + " " + param.title + "=" + text + ")";
    size_t rest = length;
    while (rest < text.size() && text[rest] == ' ')
        ++rest;
    // Counts as a unit only when digits come first and one or more characters follow the spaces,
    // all of them letters. "440 Hz" qualifies; "440 Hz!" and "Hz" do not.
    bool unit = length > 0 && rest < text.size();
    for (size_t i = rest; i < text.size(); ++i)
        unit = unit && std::isalpha(static_cast<unsigned char>(text[i]));
    if (unit)
        error = "\"" + text + "\" is not a plain number; drop the unit: " + option + " " + param.title + "="
                + text.substr(0, length);
    else if (whole && decimal_length(text, false) == text.size())
        error = param.title + " takes a whole number, not \"" + text + "\" " + setting;
    else
        error = "\"" + text + "\" is not a number " + setting;
    return false;
}

std::string range_text(const ParamInfo& param)
{
    const std::string unit = shown_unit(param);
    char text[96];
    // %g prints the limits in their shortest form, for example "20 to 20000 Hz". A space is added
    // only when there is a unit to show.
    std::snprintf(text, sizeof text, "%g to %g%s%s", param.minPlain, param.maxPlain, unit.empty() ? "" : " ",
                  unit.c_str());
    return text;
}

std::string title_list(const std::vector<ParamInfo>& params)
{
    std::string list;
    for (const ParamInfo& param : params)
        list += (list.empty() ? "\"" : ", \"") + param.title + "\"";
    return list;
}

std::string unknown_value_text(const ParamInfo& param, const std::string& text)
{
    char range[64];
    std::snprintf(range, sizeof range, "%g to %g", param.minPlain, param.maxPlain);
    // The folded title serves as the noun, giving text such as "unknown model "x"; the models are
    // MIN to MAX", followed by any value names.
    std::string error = "unknown " + folded_title(param.title) + " \"" + text + "\"; the " + folded_title(param.title)
                        + "s are " + range;
    for (size_t i = 0; i < param.valueNames.size(); ++i)
        error += (i == 0 ? ": \"" : ", \"") + param.valueNames[i] + "\"";
    return error;
}

// The plug-in names the whole values of a parameter where its text for them is
// not the number itself.
std::vector<std::string> value_names(IEditController* controller, const ParamInfo& param)
{
    // Only whole-number parameters spanning fewer than 64 steps are asked. The text of each whole
    // value from minPlain up is fetched. If every text is itself a number, as with slots shown as
    // "1" or "2", the list is discarded and valueNames stays empty.
    constexpr double kMostNames = 64;
    std::vector<std::string> names;
    if (!whole_numbers_only(param) || !(param.maxPlain - param.minPlain < kMostNames))
        return names;
    bool named = false;
    for (double plain = param.minPlain; plain <= param.maxPlain; plain += 1) {
        names.push_back(param_value_text(controller, param.id, controller->plainParamToNormalized(param.id, plain)));
        named = named || decimal_length(names.back(), false) != names.back().size();
    }
    return named ? names : std::vector<std::string>();
}

bool require(const std::vector<ParamInfo>& params, const char* title,
             const ParamInfo*& param, std::string& error)
{
    param = find_param(params, title);
    if (!param)
        error = std::string("the plug-in has no \"") + title + "\" parameter";
    return param != nullptr;
}

} // namespace

std::vector<ParamInfo> read_params(IEditController* controller)
{
    std::vector<ParamInfo> params;
    // Parameters whose info call fails are skipped, so positions in the result need not match the
    // controller's indexes.
    const int32 count = controller->getParameterCount();
    for (int32 i = 0; i < count; ++i) {
        ParameterInfo info{};
        if (controller->getParameterInfo(i, info) != kResultOk)
            continue;
        ParamInfo param;
        param.id = info.id;
        // The sizeof ratio gives the element count of the fixed TChar array, which bounds the scan
        // when no terminator is present.
        param.title = utf8_from(info.title, sizeof info.title / sizeof info.title[0]);
        param.unit = utf8_from(info.units, sizeof info.units / sizeof info.units[0]);
        // The plain range is whatever normalised 0 and 1 convert to.
        param.minPlain = controller->normalizedParamToPlain(info.id, 0.0);
        param.maxPlain = controller->normalizedParamToPlain(info.id, 1.0);
        param.valueNames = value_names(controller, param);
        params.push_back(param);
    }
    return params;
}

// Only the first parameter flagged kIsProgramChange is examined. If changes set it to the plain
// value it already has, passBy holds the other end of the normalised range: 1 for a target below
// 0.5, otherwise 0. For example, a target of 0.25 gives 1.0. It returns false when the value
// differs or the parameter is absent from changes.
bool program_pass_by(IEditController* controller, const std::vector<ParamChange>& changes, ParamChange& passBy)
{
    for (int32 i = 0; i < controller->getParameterCount(); ++i) {
        ParameterInfo info{};
        if (controller->getParameterInfo(i, info) != kResultOk || !(info.flags & ParameterInfo::kIsProgramChange))
            continue;
        for (const ParamChange& change : changes) {
            if (change.id != info.id)
                continue;
            // Values are compared in plain units, so two normalised values that map to the same
            // slot count as equal.
            const double now = controller->normalizedParamToPlain(info.id, controller->getParamNormalized(info.id));
            if (now != controller->normalizedParamToPlain(info.id, change.normalized))
                return false;
            passBy.id = info.id;
            passBy.normalized = change.normalized < 0.5 ? 1.0 : 0.0;
            return true;
        }
        return false;
    }
    return false;
}

const ParamInfo* find_param(const std::vector<ParamInfo>& params,
                                        const std::string& title)
{
    for (const ParamInfo& param : params) {
        if (same_title(param.title, title))
            return &param;
    }
    return nullptr;
}

bool parse_assignment(const std::string& text, ParamAssignment& assignment)
{
    const std::string::size_type eq = text.find('=');
    // The split is at the first '=', so "A=b=c" gives title "A" and value "b=c". "=5" and "X=" are
    // rejected.
    if (eq == std::string::npos || eq == 0 || eq + 1 == text.size())
        return false;
    assignment.title = text.substr(0, eq);
    assignment.value = text.substr(eq + 1);
    return true;
}

bool resolve_assignments(const std::vector<ParamInfo>& params, const std::vector<ParamAssignment>& sets,
                         const std::string& option, std::map<ParamID, double>& plainValues, std::string& error)
{
    // Stops at the first bad assignment. Values already written for earlier assignments stay in
    // plainValues.
    for (const ParamAssignment& assignment : sets) {
        const ParamInfo* param = find_param(params, assignment.title);
        if (!param) {
            error = "unknown parameter \"" + assignment.title + "\"; the parameters are "
                    + title_list(params);
            return false;
        }
        double plain = 0;
        // Model takes a name as --model does.
        const bool named = !param->valueNames.empty()
                           && decimal_length(assignment.value, false) != assignment.value.size();
        if (named) {
            if (!named_value(*param, assignment.value, plain)) {
                error = unknown_value_text(*param, assignment.value);
                return false;
            }
        } else if (!parse_plain(*param, assignment.value, option, plain, error)) {
            return false;
        }
        // The range check is in plain units and inclusive at both ends. A name always lands
        // inside, because names are indexed from minPlain up to maxPlain.
        if (plain < param->minPlain || plain > param->maxPlain) {
            error = param->title + " = " + assignment.value + " is outside its range, "
                    + range_text(*param);
            return false;
        }
        // The map is keyed by id, so a later assignment to the same parameter overwrites an
        // earlier one.
        plainValues[param->id] = plain;
    }
    return true;
}

bool resolve_settings(IEditController* controller, const std::vector<ParamInfo>& params,
                      const ParamSettings& settings, std::vector<ParamChange>& changes, std::string& error)
{
    std::map<ParamID, double> plainValues;
    const ParamInfo* preset = nullptr;

    // Preset 0 means no load, so a Preset parameter is required only when one is asked for.
    if (settings.preset != 0) {
        if (!require(params, "Preset", preset, error))
            return false;
        plainValues[preset->id] = settings.preset;
    }
    if (!settings.model.empty()) {
        const ParamInfo* model = nullptr;
        if (!require(params, "Model", model, error))
            return false;
        double plain = 0;
        // --model takes a whole number checked only against the range, or else a name. "2.0" is
        // not a number here and is looked up as a name.
        const bool number = decimal_length(settings.model, true) == settings.model.size();
        if (number)
            plain = std::strtod(settings.model.c_str(), nullptr);
        if ((number && (plain < model->minPlain || plain > model->maxPlain))
            || (!number && !named_value(*model, settings.model, plain))) {
            error = unknown_value_text(*model, settings.model);
            return false;
        }
        plainValues[model->id] = plain;
    }
    if (!resolve_assignments(params, settings.sets, "--set", plainValues, error))
        return false;
    // Preset is checked again because a --set assignment to it also lands in the map and must go
    // first as well.
    if (const ParamInfo* presetParam = find_param(params, "Preset"))
        if (plainValues.count(presetParam->id))
            preset = presetParam;

    changes.clear();
    // std::map iterates in id order, and the Preset change is inserted at the front. With ids 3
    // (Preset), 1 and 7, the result is 3, 1, 7.
    for (const auto& entry : plainValues) {
        ParamChange change;
        change.id = entry.first;
        change.normalized = controller->plainParamToNormalized(entry.first, entry.second);
        if (preset && entry.first == preset->id)
            changes.insert(changes.begin(), change);
        else
            changes.push_back(change);
    }
    return true;
}

std::string param_value_text(IEditController* controller, ParamID id, double normalized)
{
    String128 text{};
    // When the controller gives no text, the plain value printed with %g is used instead.
    if (controller->getParamStringByValue(id, normalized, text) != kResultOk) {
        char number[32];
        std::snprintf(number, sizeof number, "%g", controller->normalizedParamToPlain(id, normalized));
        return number;
    }
    return utf8_from(text, sizeof text / sizeof text[0]);
}

bool named_value(const ParamInfo& param, const std::string& text, double& plain)
{
    const std::string key = folded_title(text);
    // The index of the matching name is the offset from minPlain, so with minPlain 0 the third
    // name gives 2. An empty folded key matches nothing.
    for (size_t i = 0; i < param.valueNames.size() && !key.empty(); ++i) {
        if (folded_title(param.valueNames[i]) == key) {
            plain = param.minPlain + static_cast<double>(i);
            return true;
        }
    }
    return false;
}

std::string current_model_name(IEditController* controller, const std::vector<ParamInfo>& params)
{
    const ParamInfo* model = find_param(params, "Model");
    if (!model)
        return std::string();
    return param_value_text(controller, model->id, controller->getParamNormalized(model->id));
}

} // namespace host
