// Runs the built trumblex44-render as a child process (argument vector, no
// shell) and reads and writes the sound files the tests feed it.
#pragma once

#include <sndfile.h>
#include <sys/types.h>

#include <set>
#include <string>
#include <vector>

struct tool_run_t {
    int status = -1; // exit status; -1 when the tool did not exit normally
    std::string out;
    std::string err;
};

tool_run_t run_render(const std::vector<std::string>& args);
// The same with standard error on a pseudo-terminal of the given width; err
// holds what it showed.
tool_run_t run_render_on_terminal(const std::vector<std::string>& args, unsigned short columns = 80);
// The same as another user (fork, drop privileges, exec); only root may.
tool_run_t run_render_as(const std::vector<std::string>& args, uid_t user, gid_t group);

// Non-empty lines of a text.
std::vector<std::string> text_lines(const std::string& text);

// A fresh folder, removed with everything in it at the end of the scope.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    // Every name in the folder, hidden ones included.
    std::set<std::string> names() const;

private:
    std::string path_;
};

struct sound_t {
    SF_INFO info{};
    std::vector<float> samples; // interleaved
};

// Noise over a sine: every sample differs from its neighbours, so a shift of
// even one sample shows.
sound_t make_test_sound(int format, int sampleRate, int channels, sf_count_t frames);
bool write_sound(const std::string& path, const sound_t& sound);
bool read_sound(const std::string& path, sound_t& sound);

// What --list reports: parameter titles, model names, latency and tail.
struct tool_listing_t {
    std::vector<std::vector<std::string>> params; // title, min, max, unit, default
    std::vector<std::string> models;
    long latency = -1;
    long tail = -1;
};
bool read_listing(tool_listing_t& listing);
