// trumblex44-mic: changes the running "Trumblex44 microphone" from the shell,
// with the names, ranges and messages of trumblex44-render --set.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "mic_chain.h"
#include "mic_controls.h"
#include "param_settings.h"
#include "program_version.h"

namespace {

constexpr int kNotRunning = 1;
constexpr int kFailed = 2;

const char* usage()
{
    return "Usage: trumblex44-mic COMMAND [ARGUMENT]...\n"
           "  or:  trumblex44-mic --help | --version\n";
}

void help()
{
    std::printf("%s\n"
                "Changes the \"Trumblex44 microphone\" that trumblex44-microphone.service runs, while it runs.\n"
                "\n"
                "Commands:\n"
                "  set TITLE=PLAIN ...  set controls to plain values, as trumblex44-render --set takes them:\n"
                "                       set Model=3 \"Res N\"=75 Volume=-6\n"
                "  get [TITLE ...]      print the controls' values (all of them without a title)\n"
                "  on, off              switch the effect on, or off (the voice passes dry, as late as with it)\n"
                "  status               whether the chain runs, on or off, and its model\n"
                "  --help               this text\n"
                "  --version            the version\n"
                "\n"
                "The controls:\n",
                usage());
    mic::Controls controls;
    std::string error;
    if (!mic::chain_controls(controls, error)) {
        std::printf("  none: %s\n", error.c_str());
    } else {
        for (const host::ParamInfo& control : controls.params)
            std::printf("  %-10s %g to %g\n", control.title.c_str(), control.minPlain, control.maxPlain);
        std::printf("\nThe models:");
        if (const host::ParamInfo* model = host::find_param(controls.params, "Model"))
            for (size_t m = 0; m < model->valueNames.size(); ++m)
                std::printf("%s %g %s", m ? "," : "", model->minPlain + static_cast<double>(m),
                            model->valueNames[m].c_str());
        std::printf("\n");
    }
    std::printf("\nControls and models are those of the Trumblex44 LV2 plug-in, found as the chain finds it\n"
                "(on LV2_PATH, else in ~/.lv2, /usr/lib/lv2 and the other folders LV2 hosts search).\n");
    std::printf("\nExit status: 0 done, 1 the chain is not running, 2 any other error.\n");
}

std::string value_text(const host::ParamInfo& control, double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%g", value);
    std::string out = text;
    const double index = std::round(value - control.minPlain);
    if (index >= 0 && index < static_cast<double>(control.valueNames.size()))
        out += " (" + control.valueNames[static_cast<size_t>(index)] + ")";
    return out;
}

class Session {
public:
    explicit Session(const mic::Controls& chainControls) : controls(chainControls) {}

    // The chain's node and its values; kNotRunning or kFailed with a message.
    int open()
    {
        std::string error;
        if (!chain.connect(error)) {
            std::fprintf(stderr, "trumblex44-mic: %s\n", error.c_str());
            return kFailed;
        }
        if (!chain.find(mic::kChainNode, node)) {
            std::fprintf(stderr,
                         "trumblex44-mic: the Trumblex44 microphone is not running (no node \"%s\");"
                         " see systemctl --user status trumblex44-microphone\n",
                         mic::kChainNode);
            return kNotRunning;
        }
        if (!chain.read(node, values, error)) {
            std::fprintf(stderr, "trumblex44-mic: %s\n", error.c_str());
            return kFailed;
        }
        for (const host::ParamInfo& control : controls.params)
            if (!values.count(mic::chain_name(controls, control))) {
                std::fprintf(stderr, "trumblex44-mic: node %u has no control \"%s\"\n", node,
                             mic::chain_name(controls, control).c_str());
                return kFailed;
            }
        return 0;
    }

    int write(const std::vector<std::pair<std::string, float>>& changes)
    {
        std::string error;
        if (!chain.write(node, changes, error)) {
            std::fprintf(stderr, "trumblex44-mic: %s\n", error.c_str());
            return kFailed;
        }
        return 0;
    }

    double value(const host::ParamInfo& control) const { return values.at(mic::chain_name(controls, control)); }
    bool enabled() const
    {
        const auto found = values.find(mic::chain_enabled_name(controls));
        return found == values.end() || found->second >= 0.5;
    }
    uint32_t nodeId() const { return node; }

private:
    const mic::Controls& controls;
    mic::Chain chain;
    uint32_t node = 0;
    std::map<std::string, double> values;
};

int set(const mic::Controls& controls, int argc, char** argv)
{
    std::vector<host::ParamAssignment> sets;
    for (int i = 2; i < argc; ++i) {
        host::ParamAssignment assignment;
        if (!host::parse_assignment(argv[i], assignment)) {
            std::fprintf(stderr, "trumblex44-mic: set takes TITLE=PLAIN, not \"%s\"\n", argv[i]);
            return kFailed;
        }
        sets.push_back(assignment);
    }
    if (sets.empty()) {
        std::fprintf(stderr, "trumblex44-mic: set takes TITLE=PLAIN ...\n%s", usage());
        return kFailed;
    }
    std::map<Steinberg::Vst::ParamID, double> plain;
    std::string error;
    if (!host::resolve_assignments(controls.params, sets, "set", plain, error)) {
        std::fprintf(stderr, "trumblex44-mic: %s\n", error.c_str());
        return kFailed;
    }
    Session session(controls);
    if (const int status = session.open())
        return status;
    std::vector<std::pair<std::string, float>> changes;
    std::string said;
    for (const host::ParamInfo& control : controls.params) {
        const auto found = plain.find(control.id);
        if (found == plain.end())
            continue;
        changes.emplace_back(mic::chain_name(controls, control), static_cast<float>(found->second));
        said += (said.empty() ? "" : ", ") + control.title + " = " + value_text(control, found->second);
    }
    if (const int status = session.write(changes))
        return status;
    std::printf("Trumblex44 microphone: %s\n", said.c_str());
    return 0;
}

int get(const mic::Controls& controls, int argc, char** argv)
{
    std::vector<const host::ParamInfo*> shown;
    for (int i = 2; i < argc; ++i) {
        const host::ParamInfo* control = host::find_param(controls.params, argv[i]);
        if (!control) {
            // The same message as for an unknown title to set.
            std::map<Steinberg::Vst::ParamID, double> unused;
            std::string error;
            host::resolve_assignments(controls.params, {{argv[i], "0"}}, "set", unused, error);
            std::fprintf(stderr, "trumblex44-mic: %s\n", error.c_str());
            return kFailed;
        }
        shown.push_back(control);
    }
    Session session(controls);
    if (const int status = session.open())
        return status;
    if (shown.empty())
        for (const host::ParamInfo& control : controls.params)
            shown.push_back(&control);
    for (const host::ParamInfo* control : shown)
        std::printf("%s = %s\n", control->title.c_str(), value_text(*control, session.value(*control)).c_str());
    if (argc == 2)
        std::printf("Enabled = %s\n", session.enabled() ? "on" : "off");
    return 0;
}

int onOff(const mic::Controls& controls, bool on)
{
    Session session(controls);
    if (const int status = session.open())
        return status;
    if (const int status = session.write({{mic::chain_enabled_name(controls), on ? 1.0f : 0.0f}}))
        return status;
    std::printf("Trumblex44 microphone: %s\n", on ? "on" : "off (the voice passes dry)");
    return 0;
}

int status(const mic::Controls& controls)
{
    Session session(controls);
    if (const int result = session.open())
        return result;
    const host::ParamInfo* model = host::find_param(controls.params, "Model");
    std::printf("Trumblex44 microphone: running (node %u), %s, model %s\n", session.nodeId(),
                session.enabled() ? "on" : "off", model ? value_text(*model, session.value(*model)).c_str() : "?");
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fputs(usage(), stderr);
        return kFailed;
    }
    const std::string command = argv[1];
    if (command == "--help" || command == "-h") {
        help();
        return 0;
    }
    if (command == "--version")
        return host::print_version("trumblex44-mic");
    mic::Controls controls;
    std::string error;
    if (!mic::chain_controls(controls, error)) {
        std::fprintf(stderr, "trumblex44-mic: %s\n", error.c_str());
        return kFailed;
    }
    if (command == "set")
        return set(controls, argc, argv);
    if (command == "get")
        return get(controls, argc, argv);
    if ((command == "on" || command == "off" || command == "status") && argc == 2) {
        if (command == "status")
            return status(controls);
        return onOff(controls, command == "on");
    }
    std::fprintf(stderr, "trumblex44-mic: unknown command \"%s\"\n%s", argv[1], usage());
    return kFailed;
}
