#include "live_options.h"

namespace {

bool takes_value(const std::string& name)
{
    return name == "--model" || name == "--preset" || name == "--set" || name == "--plugin"
           || name == "--state" || name == "--name" || name == "--in" || name == "--out";
}

// One or two port names, comma-separated.
bool parse_ports(const std::string& text, std::vector<std::string>& ports)
{
    ports.clear();
    const std::string::size_type comma = text.find(',');
    if (comma == std::string::npos) {
        ports.push_back(text);
    } else {
        ports.push_back(text.substr(0, comma));
        ports.push_back(text.substr(comma + 1));
    }
    for (const std::string& port : ports) {
        if (port.empty() || port.find(',') != std::string::npos)
            return false;
    }
    return true;
}

} // namespace

const char* live_usage()
{
    return "Usage: trumblex44-live [OPTION]...\n"
           "  or:  trumblex44-live --help | --version\n"
           "\n"
           "Runs the plug-in live as a JACK client with ports in_1, in_2, out_1, out_2\n"
           "(under PipeWire: pw-jack trumblex44-live). Ends with Ctrl-C, SIGTERM or, with\n"
           "--editor, when the editor's window is closed.\n"
           "  --model NAME|0-4   sound model, by name or number\n"
           "  --preset 1-4       load a preset slot before the other settings\n"
           "  --set TITLE=PLAIN  set a parameter to a plain value, e.g. --set \"Res N\"=75,\n"
           "                     by its title or its LV2 symbol (--set res_n=75); a\n"
           "                     number or a name for Model\n"
           "  --state FILE       load the plug-in's state from FILE if it exists; save it\n"
           "                     there on exit\n"
           "  --editor           open the plug-in's editor; closing it ends the program\n"
           "  --name CLIENT      JACK client name (default trumblex44)\n"
           "  --in PORT[,PORT]   capture ports to connect (one feeds both inputs);\n"
           "                     default: the first physical capture port\n"
           "  --out PORT[,PORT]  playback ports to connect; default: the first two\n"
           "                     physical playback ports\n"
           "  --no-connect       make no connections\n"
           "  --plugin PATH      the .vst3 bundle to load; default: the one beside the\n"
           "                     program, else the first in ../lib/vst3 from there,\n"
           "                     ~/.vst3, /usr/lib/vst3 or /usr/local/lib/vst3\n"
           "  --help             this text\n"
           "  --version          the version\n";
}

bool live_parse_options(int argc, const char* const* argv, live_options_t& options, std::string& error)
{
    options = live_options_t();
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        std::string value;
        bool hasValue = false;
        const std::string::size_type eq = arg.find('=');
        if (arg.compare(0, 2, "--") == 0 && eq != std::string::npos && takes_value(arg.substr(0, eq))) {
            value = arg.substr(eq + 1);
            arg = arg.substr(0, eq);
            hasValue = true;
        }

        if (arg == "--help" || arg == "-h") {
            options.help = true;
        } else if (arg == "--version") {
            options.version = true;
        } else if (arg == "--editor") {
            options.editor = true;
        } else if (arg == "--no-connect") {
            options.noConnect = true;
        } else if (takes_value(arg)) {
            if (!hasValue) {
                if (i + 1 >= argc) {
                    error = arg + " needs a value";
                    return false;
                }
                value = argv[++i];
            }
            if (value.empty() && arg != "--set") {
                error = arg + " needs a value";
                return false;
            }
            if (arg == "--model") {
                options.settings.model = value;
            } else if (arg == "--preset") {
                if (value.size() != 1 || value[0] < '1' || value[0] > '4') {
                    error = "--preset takes a slot number 1-4, not \"" + value + "\"";
                    return false;
                }
                options.settings.preset = value[0] - '0';
            } else if (arg == "--set") {
                host::ParamAssignment assignment;
                if (!host::parse_assignment(value, assignment)) {
                    error = "--set takes TITLE=PLAIN, not \"" + value + "\"";
                    return false;
                }
                options.settings.sets.push_back(assignment);
            } else if (arg == "--plugin") {
                options.plugin = value;
            } else if (arg == "--state") {
                options.state = value;
            } else if (arg == "--name") {
                options.name = value;
            } else {
                std::vector<std::string>& ports = arg == "--in" ? options.in : options.out;
                if (!parse_ports(value, ports)) {
                    error = arg + " takes PORT or PORT,PORT, not \"" + value + "\"";
                    return false;
                }
            }
        } else {
            error = (arg.size() > 1 && arg[0] == '-' ? "unknown option \"" : "unexpected argument \"") + arg + "\"";
            return false;
        }
    }
    if (options.noConnect && (!options.in.empty() || !options.out.empty())) {
        error = "--no-connect takes no --in or --out";
        return false;
    }
    return true;
}
