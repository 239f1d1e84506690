// Audio files of trumblex44-render: the input, and the output that is written
// to a temporary file beside its target and renamed into place only when
// complete, so no half-written file is ever left under the target's name.
#pragma once

#include <sndfile.h>
#include <sys/stat.h>

#include <string>

struct render_input_t {
    SNDFILE* file = nullptr;
    SF_INFO info{};
    struct stat status{};
};

// Opens a mono or stereo file in any format libsndfile reads.
bool render_open_input(const std::string& path, render_input_t& input, std::string& error);
void render_close_input(render_input_t& input);

// Where OUT really goes: a symbolic link is written through, and the result
// must not be the input file under any name. Fills target (an absolute path).
bool render_resolve_output(const std::string& output, const render_input_t& input,
                           std::string& target, std::string& error);

class RenderOutput {
public:
    RenderOutput() = default;
    ~RenderOutput();
    RenderOutput(const RenderOutput&) = delete;
    RenderOutput& operator=(const RenderOutput&) = delete;

    // Creates the temporary file in target's folder, in format's format.
    bool create(const std::string& target, const SF_INFO& format, std::string& error);
    bool write(const float* interleaved, sf_count_t frames, std::string& error);
    // Completes the file and renames it onto the target.
    bool commit(std::string& error);
    // Removes the temporary file; a no-op after commit.
    void discard();

private:
    std::string target_;
    std::string temporary_;
    SNDFILE* file_ = nullptr;
    int fd_ = -1;
};
