// Waiting for a picture or an event without a host loop to serve, and what
// a process holds (threads, descriptors, memory), for the tests of editors
// that run on threads of their own.
#pragma once

#include <dirent.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <string>

namespace gui_test {

// Polls done every 20 ms, calling between each time (a host's idle call, or
// nothing); false when the timeout passes first.
inline bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout,
                    const std::function<void()>& between = [] {})
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        between();
        usleep(20000);
    }
    return true;
}

// Entries of a /proc folder: /proc/self/task (threads), /proc/self/fd.
inline int entriesIn(const char* folder)
{
    int count = 0;
    if (DIR* d = opendir(folder)) {
        while (dirent* e = readdir(d))
            count += e->d_name[0] != '.';
        closedir(d);
    }
    return count;
}

inline long residentKiB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    return -1;
}

} // namespace gui_test
