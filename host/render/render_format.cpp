#include "render_format.h"

#include <cctype>
#include <vector>

namespace {

std::string lower_extension(const std::string& path)
{
    const std::string::size_type slash = path.find_last_of('/');
    const std::string::size_type dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash) || dot + 1 == path.size())
        return std::string();
    std::string extension = path.substr(dot + 1);
    for (char& c : extension)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return extension;
}

// Extensions users type that libsndfile's table spells otherwise.
int alias_major(const std::string& extension)
{
    if (extension == "aif" || extension == "aifc")
        return SF_FORMAT_AIFF;
    if (extension == "ogg" || extension == "opus")
        return SF_FORMAT_OGG;
    if (extension == "snd")
        return SF_FORMAT_AU;
    return 0;
}

int major_for_extension(const std::string& extension)
{
    if (extension.empty())
        return 0;
    if (const int major = alias_major(extension))
        return major;
    int count = 0;
    sf_command(nullptr, SFC_GET_FORMAT_MAJOR_COUNT, &count, sizeof count);
    for (int i = 0; i < count; ++i) {
        SF_FORMAT_INFO info{};
        info.format = i;
        if (sf_command(nullptr, SFC_GET_FORMAT_MAJOR, &info, sizeof info) == 0 && info.extension
            && extension == info.extension)
            return info.format & SF_FORMAT_TYPEMASK;
    }
    return 0;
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

bool is_integer(int subtype)
{
    switch (subtype) {
    case SF_FORMAT_FLOAT:
    case SF_FORMAT_DOUBLE:
    case SF_FORMAT_VORBIS:
    case SF_FORMAT_OPUS:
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

} // namespace

render_format_t render_choose_format(const std::string& outputPath, const SF_INFO& input)
{
    render_format_t chosen;
    chosen.format = input.format;
    const int inputMajor = input.format & SF_FORMAT_TYPEMASK;
    const int inputSubtype = input.format & SF_FORMAT_SUBMASK;
    const int major = major_for_extension(lower_extension(outputPath));
    if (major != 0 && major != inputMajor) {
        // The input's sample format first, then the closest the container takes.
        std::vector<int> subtypes = {inputSubtype};
        if (is_float(inputSubtype))
            subtypes.insert(subtypes.end(), {SF_FORMAT_FLOAT, SF_FORMAT_DOUBLE});
        subtypes.insert(subtypes.end(), {SF_FORMAT_PCM_24, SF_FORMAT_PCM_16, SF_FORMAT_FLOAT, SF_FORMAT_PCM_32,
                                         SF_FORMAT_VORBIS, SF_FORMAT_OPUS, SF_FORMAT_PCM_S8, SF_FORMAT_PCM_U8});
        for (int subtype : subtypes) {
            if (writable(major | subtype, input)) {
                chosen.format = major | subtype;
                break;
            }
        }
    }
    const int subtype = chosen.format & SF_FORMAT_SUBMASK;
    chosen.clips = is_integer(subtype);
    const std::string container = format_name(SFC_GET_FORMAT_INFO, chosen.format & SF_FORMAT_TYPEMASK);
    const std::string samples = format_name(SFC_GET_FORMAT_INFO, subtype);
    chosen.description = container.empty() ? "the input's format" : container;
    if (!samples.empty())
        chosen.description += ", " + samples;
    return chosen;
}
