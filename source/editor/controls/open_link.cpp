#include "editor/controls/open_link.h"

#include <signal.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>

#include <cstring>
#include <vector>

extern char** environ;

namespace VSTGUI {

namespace {
// Only our own children, so the host's are left alone.
std::vector<pid_t>& spawned()
{
    static std::vector<pid_t> pids;
    return pids;
}

} // namespace

void reapLinkChildren()
{
    auto& pids = spawned();
    for (size_t i = 0; i < pids.size();) {
        if (waitpid(pids[i], nullptr, WNOHANG) != 0) {
            pids[i] = pids.back();
            pids.pop_back();
        } else {
            ++i;
        }
    }
}

void openLinkDetached(const char* link)
{
    reapLinkChildren();
    if (!link || !*link)
        return;
    char program[] = "xdg-open";
    std::vector<char> argument(link, link + std::strlen(link) + 1);
    char* argv[] = {program, argument.data(), nullptr};
    posix_spawnattr_t attr;
    if (posix_spawnattr_init(&attr) != 0)
        return;
    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0) {
        posix_spawnattr_destroy(&attr);
        return;
    }
    // Nothing of the host's leaks in: not its blocked or ignored signals
    // (the desktop's programs would inherit them), not its descriptors, and
    // a terminal signal to the host's session does not reach it.
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    // Reserved before the spawn, so a child is never left unrecorded.
    auto& pids = spawned();
    pids.reserve(pids.size() + 1);
    pid_t pid = 0;
    if (posix_spawnp(&pid, program, &actions, &attr, argv, environ) == 0)
        pids.push_back(pid);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
}

} // namespace VSTGUI
