/*
 * Picks the output's container and sample format. The container comes from the output name's
 * extension, looked up in a short table of common extensions and then in libsndfile's own list, or
 * else from the input's container. The sample format is the input's when the container accepts it;
 * otherwise it falls back through a fixed order, and each candidate is tried with libsndfile's
 * format check at the input's rate and channel count. The result also says whether samples clip
 * and carries a readable description.
 */
#include "render_format.h"

#include <cctype>
#include <vector>

namespace {

std::string lower_extension(const std::string& path)
{
    const std::string::size_type slash = path.find_last_of('/');
    const std::string::size_type dot = path.find_last_of('.');
    // A dot before the last slash belongs to a folder name, and a trailing dot is no extension:
    // dir.v2/out gives none, while out.WAV gives wav.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash) || dot + 1 == path.size())
        return std::string();
    std::string extension = path.substr(dot + 1);
    for (char& c : extension)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return extension;
}

// Extensions users type, with the codec they imply (0: the samples' format is free).
struct extension_format_t {
    const char* extension;
    int major;
    int codec;
};

const extension_format_t kUsualExtensions[] = {
    {"wav", SF_FORMAT_WAV, 0},
    {"wave", SF_FORMAT_WAV, 0},
    {"w64", SF_FORMAT_W64, 0},
    {"aif", SF_FORMAT_AIFF, 0},
    {"aiff", SF_FORMAT_AIFF, 0},
    {"aifc", SF_FORMAT_AIFF, 0},
    {"caf", SF_FORMAT_CAF, 0},
    {"flac", SF_FORMAT_FLAC, 0},
    {"ogg", SF_FORMAT_OGG, SF_FORMAT_VORBIS},
    {"oga", SF_FORMAT_OGG, SF_FORMAT_VORBIS},
    {"opus", SF_FORMAT_OGG, SF_FORMAT_OPUS},
    {"mp3", SF_FORMAT_MPEG, SF_FORMAT_MPEG_LAYER_III},
    {"au", SF_FORMAT_AU, 0},
    {"snd", SF_FORMAT_AU, 0},
};

// The usual extensions first, then the rest of libsndfile's own table.
bool format_for_extension(const std::string& extension, int& major, int& codec)
{
    // codec stays 0 for matches in libsndfile's list, so the caller chooses the sample format.
    codec = 0;
    for (const extension_format_t& usual : kUsualExtensions) {
        if (extension == usual.extension) {
            major = usual.major;
            codec = usual.codec;
            return true;
        }
    }
    int count = 0;
    // MPEG is skipped in the library's list, so mp3 is reached only through the table above, which
    // gives it the Layer III codec.
    sf_command(nullptr, SFC_GET_FORMAT_MAJOR_COUNT, &count, sizeof count);
    for (int i = 0; i < count; ++i) {
        SF_FORMAT_INFO info{};
        // For SFC_GET_FORMAT_MAJOR, format goes in as the index into the library's list and comes
        // back as that container's code.
        info.format = i;
        if (sf_command(nullptr, SFC_GET_FORMAT_MAJOR, &info, sizeof info) == 0 && info.extension
            && extension == info.extension && (info.format & SF_FORMAT_TYPEMASK) != SF_FORMAT_MPEG) {
            major = info.format & SF_FORMAT_TYPEMASK;
            return true;
        }
    }
    return false;
}

bool writable(int format, const SF_INFO& input)
{
    SF_INFO info{};
    info.format = format;
    info.channels = input.channels;
    info.samplerate = input.samplerate;
    return sf_format_check(&info) != 0;
}

bool is_float(int subtype)
{
    return subtype == SF_FORMAT_FLOAT || subtype == SF_FORMAT_DOUBLE;
}

// Sample formats that go into any container that lists them. Codecs do not:
// libsndfile's format check accepts MPEG Layer III in WAV, but cannot write it.
bool is_plain(int subtype)
{
    switch (subtype) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_16:
    case SF_FORMAT_PCM_24:
    case SF_FORMAT_PCM_32:
    case SF_FORMAT_PCM_U8:
    case SF_FORMAT_FLOAT:
    case SF_FORMAT_DOUBLE:
        return true;
    default:
        return false;
    }
}

// Float and the lossy codecs carry values beyond +-1.0; every other subtype, PCM included, is
// treated as integer and so clips.
bool is_integer(int subtype)
{
    switch (subtype) {
    case SF_FORMAT_FLOAT:
    case SF_FORMAT_DOUBLE:
    case SF_FORMAT_VORBIS:
    case SF_FORMAT_OPUS:
    case SF_FORMAT_MPEG_LAYER_I:
    case SF_FORMAT_MPEG_LAYER_II:
    case SF_FORMAT_MPEG_LAYER_III:
        return false;
    default:
        return true;
    }
}

std::string format_name(int command, int format)
{
    SF_FORMAT_INFO info{};
    info.format = format;
    if (sf_command(nullptr, command, &info, sizeof info) != 0 || !info.name)
        return std::string();
    return info.name;
}

// The input's sample format when the container takes it, else the closest one.
int choose_subtype(int major, const SF_INFO& input)
{
    const int inputSubtype = input.format & SF_FORMAT_SUBMASK;
    std::vector<int> subtypes;
    const bool mpeg = inputSubtype == SF_FORMAT_MPEG_LAYER_I || inputSubtype == SF_FORMAT_MPEG_LAYER_II
                      || inputSubtype == SF_FORMAT_MPEG_LAYER_III;
    // The input's own subtype is tried first when it is a plain sample format or the container
    // stays the same, but not for MPEG audio leaving an MPEG container.
    if (is_plain(inputSubtype) || ((input.format & SF_FORMAT_TYPEMASK) == major && !(mpeg && major != SF_FORMAT_MPEG)))
        subtypes.push_back(inputSubtype);
    // Float input tries the float formats before any integer one, so out-of-range samples can
    // survive.
    if (is_float(inputSubtype))
        subtypes.insert(subtypes.end(), {SF_FORMAT_FLOAT, SF_FORMAT_DOUBLE});
    // Fallback order for everything else. For example, float WAV input written to .flac fails
    // FLOAT and DOUBLE, so PCM_24 is chosen.
    subtypes.insert(subtypes.end(), {SF_FORMAT_PCM_24, SF_FORMAT_PCM_16, SF_FORMAT_FLOAT, SF_FORMAT_PCM_32,
                                     SF_FORMAT_PCM_S8, SF_FORMAT_PCM_U8});
    for (int subtype : subtypes) {
        if (writable(major | subtype, input))
            return subtype;
    }
    // 0 means no candidate passed the format check; the caller reports it.
    return 0;
}

} // namespace

bool render_choose_format(const std::string& outputPath, const SF_INFO& input, render_format_t& chosen,
                          std::string& error)
{
    chosen = render_format_t();
    const std::string extension = lower_extension(outputPath);
    const int inputSubtype = input.format & SF_FORMAT_SUBMASK;
    // With no extension the input's container is kept, and so is its subtype when that is a plain
    // sample format.
    int major = input.format & SF_FORMAT_TYPEMASK;
    int subtype = inputSubtype;
    if (!extension.empty()) {
        int codec = 0;
        if (!format_for_extension(extension, major, codec)) {
            error = "cannot write \"." + extension
                    + "\" files; use .wav, .flac, .aiff, .w64, .caf, .ogg, .opus or .mp3";
            return false;
        }
        // A codec implied by the extension is taken without a check here; RenderOutput::create
        // checks it with the input's rate and channels.
        subtype = codec ? codec : choose_subtype(major, input);
    } else if (!is_plain(inputSubtype)) {
        subtype = choose_subtype(major, input);
    }
    if (subtype == 0) {
        error = "cannot write " + format_name(SFC_GET_FORMAT_INFO, major) + " files with "
                + std::to_string(input.channels) + " channels at " + std::to_string(input.samplerate) + " Hz";
        return false;
    }
    chosen.format = major | subtype;
    // Only integer sample formats ask the output to saturate and count clipped samples.
    chosen.clips = is_integer(subtype);
    const std::string container = format_name(SFC_GET_FORMAT_INFO, major);
    const std::string samples = format_name(SFC_GET_FORMAT_INFO, subtype);
    chosen.description = container.empty() ? "the input's format" : container;
    if (!samples.empty())
        chosen.description += ", " + samples;
    // Say so when a codec of the input could not be kept.
    if (subtype != inputSubtype && !is_plain(inputSubtype) && is_plain(subtype)) {
        const std::string inputSamples = format_name(SFC_GET_FORMAT_INFO, inputSubtype);
        if (!inputSamples.empty())
            chosen.description += " in place of the input's " + inputSamples;
    }
    return true;
}
