// Command line of trumblex44-live, checked for syntax only; names and values
// are checked against the plug-in once it is loaded.
#pragma once

#include <string>
#include <vector>

#include "param_settings.h"

struct live_options_t {
    bool help = false;
    bool version = false;
    bool editor = false;
    bool noConnect = false;
    std::string name = "trumblex44"; // JACK client name
    std::string plugin;              // empty: the bundle built with the tool
    std::string state;               // empty: no state file
    std::vector<std::string> in;     // empty: the first physical capture port
    std::vector<std::string> out;    // empty: the first two physical playback ports
    host::ParamSettings settings;    // --model, --preset and --set
};

// False with a one-line reason on bad syntax.
bool live_parse_options(int argc, const char* const* argv, live_options_t& options, std::string& error);

const char* live_usage();
