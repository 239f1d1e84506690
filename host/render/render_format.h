// The output file's format: the container named by the output's extension
// when libsndfile writes it, keeping the input's sample format where that
// container allows it; else the input's format.
#pragma once

#include <sndfile.h>

#include <string>

struct render_format_t {
    int format = 0;          // SF_FORMAT_* major | subtype
    std::string description; // "FLAC, signed 24 bit PCM"
    bool clips = false;      // integer samples: values beyond +-1.0 clip
};

render_format_t render_choose_format(const std::string& outputPath, const SF_INFO& input);
