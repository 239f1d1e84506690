// The output file's format: the container and codec named by the output's
// extension, keeping the input's sample format where that container takes it;
// without an extension, the input's format.
#pragma once

#include <sndfile.h>

#include <string>

struct render_format_t {
    int format = 0;          // SF_FORMAT_* major | subtype
    std::string description; // "FLAC, Signed 24 bit PCM"
    bool clips = false;      // integer samples: values beyond +-1.0 clip
};

// False with a one-line reason for an extension libsndfile cannot write.
bool render_choose_format(const std::string& outputPath, const SF_INFO& input, render_format_t& chosen,
                          std::string& error);
