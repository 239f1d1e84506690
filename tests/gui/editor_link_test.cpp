// The info link's child: started clean of the host's signal state and
// descriptors, in a session of its own, and reaped by the editor's timer.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include "gui_fixture.h"

using namespace Steinberg;
using gui_test::EditorTest;

TEST_F(EditorTest, TheLinkChildStartsWithDefaultSignalsNoHostDescriptorsItsOwnSessionAndIsReaped)
{
    char dir[] = "/tmp/trumblex44-link-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string log = std::string(dir) + "/seen";
    const std::string stub = std::string(dir) + "/xdg-open";
    {
        // Writes what it inherited, then ends at once. Not a shell script:
        // the shell clears the signal mask it starts with.
        const std::string part = log + ".part";
        std::ofstream s(stub);
        s << "#!/usr/bin/awk -f\n"
          << "BEGIN {\n"
          << "  getline stat < \"/proc/self/stat\"; split(stat, f, \" \")\n"
          << "  print \"pid \" f[1] > \"" << part << "\"\n"
          << "  print \"session \" f[6] > \"" << part << "\"\n"
          << "  while ((getline line < \"/proc/self/status\") > 0)\n"
          << "    if (line ~ /^Sig(Blk|Ign):/) { sub(/:[ \\t]*/, \" \", line); sub(/^Sig/, \"sig \", line);"
          << " print line > \"" << part << "\" }\n"
          << "  close(\"" << part << "\")\n"
          << "  system(\"for f in /proc/\" f[1] \"/fd/*; do echo fd ${f##*/}; done >> " << part << "; mv " << part
          << " " << log << "\")\n"
          << "}\n";
    }
    chmod(stub.c_str(), 0755);
    const std::string path = std::string(dir) + ":" + (std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin");
    setenv("PATH", path.c_str(), 1);

    // The host's state the child must not inherit: a blocked signal, an
    // ignored one, and an open descriptor without close-on-exec.
    constexpr int kHostFd = 47;
    ASSERT_EQ(dup2(STDERR_FILENO, kHostFd), kHostFd);
    sigset_t blocked;
    sigset_t previousMask;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGUSR1);
    ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &blocked, &previousMask), 0);
    struct sigaction ignore = {};
    struct sigaction previousUsr2 = {};
    ignore.sa_handler = SIG_IGN;
    ASSERT_EQ(sigaction(SIGUSR2, &ignore, &previousUsr2), 0);

    IPlugView* view = openEditor();
    ASSERT_NE(view, nullptr);
    host.click(688, 22);
    host.click(620, 34 + 1 + 2 * 18 + 9);
    const bool started = host.loop()->runUntil([&] { return access(log.c_str(), F_OK) == 0; },
                                               std::chrono::seconds(10));

    pthread_sigmask(SIG_SETMASK, &previousMask, nullptr);
    sigaction(SIGUSR2, &previousUsr2, nullptr);
    close(kHostFd);
    ASSERT_TRUE(started);

    std::ifstream in(log);
    std::map<std::string, std::string> seen;
    std::vector<int> fds;
    for (std::string key, value; in >> key >> value;) {
        if (key == "fd")
            fds.push_back(std::atoi(value.c_str()));
        else if (key == "sig")
            in >> seen[value];
        else
            seen[key] = value;
    }
    const pid_t pid = static_cast<pid_t>(std::atol(seen["pid"].c_str()));
    ASSERT_GT(pid, 0);
    EXPECT_EQ(std::strtoull(seen["Blk"].c_str(), nullptr, 16), 0u) << "no blocked signals";
    EXPECT_EQ(std::strtoull(seen["Ign"].c_str(), nullptr, 16) & (1ull << (SIGUSR2 - 1)), 0u)
        << "the host's ignored signal is back to its default";
    EXPECT_EQ(seen["session"], std::to_string(pid)) << "leads a session of its own";
    for (int fd : fds)
        EXPECT_NE(fd, kHostFd) << "the host's descriptor stays with the host";

    // Ended at once: the editor's timer collects it.
    const bool reaped = host.loop()->runUntil([&] { return kill(pid, 0) != 0 && errno == ESRCH; },
                                              std::chrono::seconds(10));
    EXPECT_TRUE(reaped) << "no zombie is left";
    closeEditor(view);
    std::remove(log.c_str());
    std::remove(stub.c_str());
    rmdir(dir);
}
