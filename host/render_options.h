// Command line of trumblex44-render, checked for syntax only; names and values
// are checked against the plug-in once it is loaded.
#pragma once

#include <string>
#include <vector>

struct render_assignment_t {
    std::string title;
    std::string value; // plain value as typed
};

struct render_options_t {
    bool list = false;
    bool help = false;
    bool quiet = false;
    std::string input;
    std::string output;
    std::string plugin;      // empty: the bundle built with the tool
    std::string model;       // empty: keep the plug-in's model
    int preset = 0;          // 0: no preset load, else slot 1-4
    std::vector<render_assignment_t> sets; // in command-line order
};

// False with a one-line reason on bad syntax.
bool render_parse_options(int argc, const char* const* argv, render_options_t& options,
                          std::string& error);

const char* render_usage();
