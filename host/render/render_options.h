// Command line of trumblex44-render, checked for syntax only; names and values
// are checked against the plug-in once it is loaded.
#pragma once

#include <string>
#include <vector>

#include "param_settings.h"

struct render_options_t {
    bool list = false;
    bool help = false;
    bool version = false;
    bool quiet = false;
    std::string input;
    std::string output;
    std::string plugin;      // empty: the bundle built with the tool
    std::string state;       // empty: the plug-in's start-up state
    double tailSeconds = -1; // below 0: the tail the plug-in reports
    host::ParamSettings settings;
};

// False with a one-line reason on bad syntax.
bool render_parse_options(int argc, const char* const* argv, render_options_t& options,
                          std::string& error);

const char* render_usage();
