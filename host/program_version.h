// What the programs print for --version: the project's one version, which the
// plug-in also reports and its editor's info menu shows, and the licence.
#pragma once

#include <cstdio>

namespace host {

// On standard output, name and version first, as help2man reads it; the exit
// status: 0, or 1 when standard output cannot be written.
inline int print_version(const char* program)
{
    std::printf("%s %s\n"
                "License GPL-3.0-or-later: GNU GPL version 3 or later <https://gnu.org/licenses/gpl.html>.\n"
                "This is free software: you are free to change and redistribute it.\n"
                "There is NO WARRANTY, to the extent permitted by law.\n",
                program, TRUMBLEX44_VERSION);
    return std::fflush(stdout) == 0 ? 0 : 1;
}

} // namespace host
