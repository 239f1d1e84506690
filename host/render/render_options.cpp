/*
 * Parses the command line into render_options_t in one pass. Each argument is a flag, an option
 * with a value (given as --opt=value or as --opt value), or a file name, and a lone "--" makes
 * every later argument a file name. Values are checked for syntax only; names and ranges that
 * depend on the plug-in are checked later. After the pass, help and version stop all further
 * checks, and --list must stand alone with no files or settings. A render needs exactly two
 * non-empty file names: the input, then the output.
 */
#include "render_options.h"

#include <cstdlib>
#include <cstring>

namespace {

// These are the options that take a value. Only these are split at '=' in the --name=value form.
bool takes_value(const std::string& name)
{
    return name == "--model" || name == "--preset" || name == "--set" || name == "--plugin" || name == "--state"
           || name == "--tail";
}

// Accepts exactly one digit from 1 to 4. Anything else, such as "01" or "5", is refused, and slot
// is then left unchanged.
bool parse_preset(const std::string& text, int& slot)
{
    if (text.size() != 1 || text[0] < '1' || text[0] > '4')
        return false;
    slot = text[0] - '0';
    return true;
}

// Plain decimal seconds, 0 to an hour.
bool parse_seconds(const std::string& text, double& seconds)
{
    // Accepts digits with at most one '.', as long as there is at least one digit somewhere. So
    // "2", "2.", ".5" and "0.25" pass, while "", ".", "-1", "1e3" and " 2" fail. No sign is
    // allowed, so the value is never negative, and strtod reads the whole of the checked text.
    size_t digits = 0;
    size_t i = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        ++digits;
    if (i < text.size() && text[i] == '.') {
        for (++i; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
            ++digits;
    }
    if (digits == 0 || i != text.size())
        return false;
    seconds = std::strtod(text.c_str(), nullptr);
    // The bound includes 3600 itself: "3600.0" is accepted and "3600.5" is refused.
    return seconds <= 3600.0;
}

} // namespace

const char* render_usage()
{
    return "Usage: trumblex44-render [OPTION]... IN OUT\n"
           "  or:  trumblex44-render --list [--plugin PATH]\n"
           "  or:  trumblex44-render --help | --version\n"
           "\n"
           "Renders the audio file IN through the plug-in into OUT, in the format OUT's\n"
           "extension names (.wav .flac .aiff .w64 .caf .ogg .opus .mp3 and the others\n"
           "libsndfile writes; IN's sample format where the container takes it), else in\n"
           "IN's format. Float files keep the samples as computed; integer formats clip,\n"
           "and the summary counts the clipped samples. The effect is in full from IN's\n"
           "first sample on. After IN the output goes on until the effect has stayed below\n"
           "-120 dBFS for a second, at most for the tail the plug-in reports.\n"
           "The plug-in runs at 8000 to 192000 Hz.\n"
           "  --model NAME|0-4   sound model, by name or number (see --list)\n"
           "  --state FILE       start from a state file saved by trumblex44-live --state;\n"
           "                     --preset, --model and --set apply on top, in that order\n"
           "  --preset 1-4       load a preset slot before the other settings\n"
           "  --set TITLE=PLAIN  set a parameter to a plain value, e.g. --set \"Res N\"=75,\n"
           "                     by its title or its LV2 symbol (--set res_n=75); repeat\n"
           "                     for more parameters; plain numbers only, whole numbers\n"
           "                     for Preset and Save, a number or a name for Model\n"
           "  --tail SECONDS     exactly this much after IN instead (0 or more)\n"
           "  --plugin PATH      the .vst3 bundle to load; default: the one beside the\n"
           "                     program, else the first in ../lib/vst3 from there,\n"
           "                     ~/.vst3, /usr/lib/vst3 or /usr/local/lib/vst3\n"
           "  --quiet            no progress bar and no summary\n"
           "  --list             the parameters with ranges, units and defaults, and the models\n"
           "  --help             this text\n"
           "  --version          the version\n";
}

bool render_parse_options(int argc, const char* const* argv, render_options_t& options,
                          std::string& error)
{
    // Every field is reset first, so defaults such as tailSeconds = -1 hold for any option that is
    // not given.
    options = render_options_t();
    std::vector<std::string> files;
    bool optionsEnded = false;

    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // A lone "-", anything not starting with '-', and everything after "--" are file names.
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            files.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }

        std::string value;
        bool hasValue = false;
        const std::string::size_type eq = arg.find('=');
        // Only long options are split, and only at the first '='. So "--set=Res N=75" gives the
        // name "--set" and the value "Res N=75". "--quiet=1" is not split, because --quiet takes
        // no value, and it falls through to the unknown-option error.
        if (arg.compare(0, 2, "--") == 0 && eq != std::string::npos
            && takes_value(arg.substr(0, eq))) {
            value = arg.substr(eq + 1);
            arg = arg.substr(0, eq);
            hasValue = true;
        }

        if (arg == "--list") {
            options.list = true;
        } else if (arg == "--quiet" || arg == "-q") {
            options.quiet = true;
        } else if (arg == "--help" || arg == "-h") {
            options.help = true;
        } else if (arg == "--version") {
            options.version = true;
        } else if (takes_value(arg)) {
            if (!hasValue) {
                // The value is the next argument, even if it starts with '-'. For example,
                // "--plugin --quiet" uses "--quiet" as the path.
                if (i + 1 >= argc) {
                    error = arg + " needs a value";
                    return false;
                }
                value = argv[++i];
            }
            if (arg == "--model") {
                if (value.empty()) {
                    error = "--model needs a model name or number 0-4";
                    return false;
                }
                // When --model, --preset, --state, --tail or --plugin is repeated, the last value
                // wins. Each --set, by contrast, is appended.
                options.settings.model = value;
            } else if (arg == "--preset") {
                if (!parse_preset(value, options.settings.preset)) {
                    error = "--preset takes a slot number 1-4, not \"" + value + "\"";
                    return false;
                }
            } else if (arg == "--set") {
                host::ParamAssignment assignment;
                if (!host::parse_assignment(value, assignment)) {
                    error = "--set takes TITLE=PLAIN, not \"" + value + "\"";
                    return false;
                }
                options.settings.sets.push_back(assignment);
            } else if (arg == "--state") {
                if (value.empty()) {
                    error = "--state needs a file name";
                    return false;
                }
                options.state = value;
            } else if (arg == "--tail") {
                if (!parse_seconds(value, options.tailSeconds)) {
                    error = "--tail takes a number of seconds from 0 to 3600, not \"" + value + "\"";
                    return false;
                }
            } else {
                if (value.empty()) {
                    error = "--plugin needs a path";
                    return false;
                }
                options.plugin = value;
            }
        } else {
            error = "unknown option \"" + arg + "\"";
            return false;
        }
    }

    // Help and version skip every remaining check, so extra files or options given alongside them
    // are ignored.
    if (options.help || options.version)
        return true;

    if (options.list) {
        if (!files.empty()) {
            error = "--list takes no audio files";
            return false;
        }
        // tailSeconds is 0 or more only when --tail was given, so this test detects that option.
        if (!options.settings.model.empty() || options.settings.preset != 0 || !options.settings.sets.empty()
            || !options.state.empty() || options.tailSeconds >= 0) {
            error = "--list takes no --state, --model, --preset, --set or --tail";
            return false;
        }
        return true;
    }

    if (files.size() < 2) {
        error = files.empty() ? "no input and output file given" : "no output file given";
        return false;
    }
    // A third name containing '=' gets a hint. For example, in "--set a=1 b=2" the text "b=2" ends
    // up as a file name.
    if (files.size() > 2) {
        error = "unexpected argument \"" + files[2] + "\"";
        if (files[2].find('=') != std::string::npos)
            error += " (each value needs its own --set)";
        return false;
    }
    // An empty name can come from an empty argument, such as "" quoted on the shell.
    if (files[0].empty() || files[1].empty()) {
        error = "empty file name";
        return false;
    }
    options.input = files[0];
    options.output = files[1];
    return true;
}
