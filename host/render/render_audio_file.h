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

struct render_target_t {
    std::string path;      // absolute
    bool exists = false;   // a file is replaced; status is its own
    struct stat status{};
};

// Where OUT really goes: a symbolic link is written through, and the result
// must not be the input file under any name. An existing read-only file is
// refused rather than replaced.
bool render_resolve_output(const std::string& output, const render_input_t& input,
                           render_target_t& target, std::string& error);

class RenderOutput {
public:
    RenderOutput() = default;
    ~RenderOutput();
    RenderOutput(const RenderOutput&) = delete;
    RenderOutput& operator=(const RenderOutput&) = delete;

    // Creates the temporary file in target's folder with format's rate and
    // channels in the given file format; clips: count samples beyond +-1.0.
    bool create(const render_target_t& target, const SF_INFO& format, int fileFormat, bool clips,
                std::string& error);
    bool write(const float* interleaved, sf_count_t frames, std::string& error);
    // Completes the file and renames it onto the target, with the replaced
    // file's permissions, or new-file permissions after the umask.
    bool commit(std::string& error);
    // Samples written beyond +-1.0 into an integer format (they clipped).
    sf_count_t clippedSamples() const { return clipped_; }
    // Removes the temporary file; a no-op after commit.
    void discard();

private:
    render_target_t target_;
    std::string temporary_;
    bool clips_ = false;
    int channels_ = 0;
    sf_count_t clipped_ = 0;
    SNDFILE* file_ = nullptr;
    int fd_ = -1;
};
