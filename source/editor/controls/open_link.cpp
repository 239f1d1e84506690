#include "editor/controls/open_link.h"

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

void reapFinished()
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
} // namespace

void openLinkDetached(const char* link)
{
    reapFinished();
    if (!link || !*link)
        return;
    char program[] = "xdg-open";
    std::vector<char> argument(link, link + std::strlen(link) + 1);
    char* argv[] = {program, argument.data(), nullptr};
    posix_spawnattr_t attr;
    if (posix_spawnattr_init(&attr) != 0)
        return;
    // Its own session: a terminal signal to the host does not reach it.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
    pid_t pid = 0;
    if (posix_spawnp(&pid, program, nullptr, &attr, argv, environ) == 0)
        spawned().push_back(pid);
    posix_spawnattr_destroy(&attr);
}

} // namespace VSTGUI
