#include "render_tool.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <ftw.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

extern char** environ;

namespace {

std::string slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

int remove_entry(const char* path, const struct stat*, int, struct FTW*)
{
    return remove(path);
}

// The streams of a run go to files outside the folder under test.
std::string capture_dir()
{
    static ScratchDir dir;
    return dir.path();
}

} // namespace

namespace {

// stderrPath empty: standard error goes to a capture file.
tool_run_t spawn_render(const std::vector<std::string>& args, const char* stderrPath, int terminal)
{
    tool_run_t run;
    const std::string outPath = capture_dir() + "/stdout";
    const std::string errPath = capture_dir() + "/stderr";

    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(TRUMBLEX44_RENDER));
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, stderrPath ? stderrPath : errPath.c_str(),
                                     stderrPath ? O_RDWR | O_NOCTTY : O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, TRUMBLEX44_RENDER, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        ADD_FAILURE() << "cannot start " << TRUMBLEX44_RENDER << ": " << std::strerror(spawned);
        return run;
    }

    int status = 0;
    if (terminal >= 0) {
        // Drained while the tool runs: a full terminal buffer would block it.
        bool exited = false;
        for (;;) {
            pollfd fd = {terminal, POLLIN, 0};
            if (poll(&fd, 1, exited ? 0 : 50) > 0) {
                char buffer[4096];
                const ssize_t n = read(terminal, buffer, sizeof buffer);
                if (n > 0) {
                    run.err.append(buffer, static_cast<size_t>(n));
                    continue;
                }
            }
            if (exited)
                break;
            exited = waitpid(pid, &status, WNOHANG) == pid;
        }
    } else {
        while (waitpid(pid, &status, 0) < 0) {
        }
        run.err = slurp(errPath);
    }
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = slurp(outPath);
    return run;
}

} // namespace

tool_run_t run_render(const std::vector<std::string>& args)
{
    return spawn_render(args, nullptr, -1);
}

tool_run_t run_render_as(const std::vector<std::string>& args, uid_t user, gid_t group)
{
    tool_run_t run;
    const std::string outPath = capture_dir() + "/stdout";
    const std::string errPath = capture_dir() + "/stderr";
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(TRUMBLEX44_RENDER));
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);

    const pid_t pid = fork();
    if (pid < 0) {
        ADD_FAILURE() << "fork: " << std::strerror(errno);
        return run;
    }
    if (pid == 0) {
        // Only async-signal-safe calls between fork and exec.
        const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (out < 0 || err < 0 || dup2(out, STDOUT_FILENO) < 0 || dup2(err, STDERR_FILENO) < 0
            || setgroups(0, nullptr) != 0 || setgid(group) != 0 || setuid(user) != 0)
            _exit(127);
        execve(TRUMBLEX44_RENDER, argv.data(), environ);
        _exit(127);
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
    }
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = slurp(outPath);
    run.err = slurp(errPath);
    return run;
}

tool_run_t run_render_on_terminal(const std::vector<std::string>& args, unsigned short columns)
{
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
        ADD_FAILURE() << "no pseudo-terminal: " << std::strerror(errno);
        if (master >= 0)
            close(master);
        return tool_run_t();
    }
    winsize size{};
    size.ws_row = 24;
    size.ws_col = columns;
    ioctl(master, TIOCSWINSZ, &size);
    const std::string slave = ptsname(master);
    tool_run_t run = spawn_render(args, slave.c_str(), master);
    close(master);
    return run;
}

std::vector<std::string> text_lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty())
            lines.push_back(line);
    }
    return lines;
}

ScratchDir::ScratchDir()
{
    std::string pattern = testing::TempDir() + "render-XXXXXX";
    if (mkdtemp(&pattern[0]))
        path_ = pattern;
    else
        ADD_FAILURE() << "mkdtemp: " << std::strerror(errno);
}

ScratchDir::~ScratchDir()
{
    if (!path_.empty())
        nftw(path_.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS);
}

std::set<std::string> ScratchDir::names() const
{
    std::set<std::string> names;
    if (DIR* dir = opendir(path_.c_str())) {
        while (const dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..")
                names.insert(name);
        }
        closedir(dir);
    }
    return names;
}

sound_t make_test_sound(int format, int sampleRate, int channels, sf_count_t frames)
{
    sound_t sound;
    sound.info.format = format;
    sound.info.samplerate = sampleRate;
    sound.info.channels = channels;
    sound.info.frames = frames;
    sound.samples.resize(static_cast<size_t>(frames * channels));
    uint32_t seed = 12345;
    // A slow sine keeps the phase continuous; a step recursion avoids sin per sample.
    float s = 0.0f, c = 1.0f;
    const float k = 0.0314f;
    for (sf_count_t i = 0; i < frames; ++i) {
        const float ns = s + k * c;
        c -= k * ns;
        s = ns;
        for (int ch = 0; ch < channels; ++ch) {
            seed = seed * 1664525u + 1013904223u;
            const float noise = static_cast<float>(seed >> 8) / 16777216.0f - 0.5f;
            sound.samples[static_cast<size_t>(i * channels + ch)] = 0.4f * s + 0.3f * noise;
        }
    }
    return sound;
}

bool write_sound(const std::string& path, const sound_t& sound)
{
    SF_INFO info = sound.info;
    info.frames = 0;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file)
        return false;
    const sf_count_t frames = static_cast<sf_count_t>(sound.samples.size()) / sound.info.channels;
    const bool ok = sf_writef_float(file, sound.samples.data(), frames) == frames;
    return sf_close(file) == 0 && ok;
}

bool read_sound(const std::string& path, sound_t& sound)
{
    sound = sound_t();
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &sound.info);
    if (!file)
        return false;
    sound.samples.resize(static_cast<size_t>(sound.info.frames * sound.info.channels));
    const bool ok = sf_readf_float(file, sound.samples.data(), sound.info.frames) == sound.info.frames;
    sf_close(file);
    return ok;
}

bool read_listing(tool_listing_t& listing)
{
    listing = tool_listing_t();
    const tool_run_t run = run_render({"--list"});
    if (run.status != 0) {
        ADD_FAILURE() << "--list failed: " << run.err;
        return false;
    }
    enum { kNone, kParams, kModels } section = kNone;
    for (const std::string& line : text_lines(run.out)) {
        if (line.rfind("Parameters", 0) == 0) {
            section = kParams;
        } else if (line.rfind("Models", 0) == 0) {
            section = kModels;
        } else if (line.rfind("Latency", 0) == 0) {
            section = kNone;
            std::sscanf(line.c_str(), "Latency: %ld samples (removed from the output); tail: %ld",
                        &listing.latency, &listing.tail);
        } else if (section == kParams && line.rfind("  title", 0) != 0) {
            // Titles may hold one space ("Res N"); columns are two or more apart.
            std::vector<std::string> fields;
            std::string field;
            size_t i = 2;
            while (i < line.size()) {
                if (line[i] == ' ' && (i + 1 >= line.size() || line[i + 1] == ' ')) {
                    if (!field.empty())
                        fields.push_back(field);
                    field.clear();
                } else if (line[i] == ' ' && field.empty()) {
                } else {
                    field += line[i];
                }
                ++i;
            }
            if (!field.empty())
                fields.push_back(field);
            listing.params.push_back(fields);
        } else if (section == kModels) {
            const size_t name = line.find_first_not_of(" 0123456789");
            if (name != std::string::npos)
                listing.models.push_back(line.substr(name));
        }
    }
    return true;
}
