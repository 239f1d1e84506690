// Lines a recording of the filter chain up with the render tool's output.
//   tone OUT RATE SECONDS  writes a stereo voice-like sound that starts with
//                          sound on both channels
//   arrivals SOUND RECORDING
//                          prints the frame where the sound reached each
//                          channel, in the recording's count
//   pad SOUND LEAD0 LEAD1 SKIP0 SKIP1 OUT
//                          writes each channel of SOUND, its first SKIP frames
//                          left out, behind LEAD silent frames
//   compare SOUND RECORDING REFERENCE LEAD
//                          the recording, from each channel's first sound on
//                          and a latency later, must equal the render tool's
//                          output for a padded input, taking the first
//                          arrival as its frame LEAD (the render tool takes
//                          the latency out)
//   passed SOUND RECORDING
//                          the recording holds the whole sound unchanged on
//                          each channel, from that channel's first sound on
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr size_t kLatency = 128;

struct Audio {
    int rate = 0;
    int channels = 0;
    std::vector<float> samples;  // interleaved
    size_t frames() const { return channels ? samples.size() / static_cast<size_t>(channels) : 0; }
};

bool read(const char* path, Audio& audio)
{
    SF_INFO info = {};
    SNDFILE* file = sf_open(path, SFM_READ, &info);
    if (!file) {
        std::fprintf(stderr, "cannot read %s: %s\n", path, sf_strerror(nullptr));
        return false;
    }
    audio.rate = info.samplerate;
    audio.channels = info.channels;
    audio.samples.resize(static_cast<size_t>(info.frames) * static_cast<size_t>(info.channels));
    const sf_count_t got = sf_readf_float(file, audio.samples.data(), info.frames);
    sf_close(file);
    audio.samples.resize(static_cast<size_t>(got) * static_cast<size_t>(info.channels));
    return true;
}

bool write(const char* path, const Audio& audio)
{
    SF_INFO info = {};
    info.samplerate = audio.rate;
    info.channels = audio.channels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* file = sf_open(path, SFM_WRITE, &info);
    if (!file)
        return false;
    const sf_count_t frames = static_cast<sf_count_t>(audio.frames());
    const bool ok = sf_writef_float(file, audio.samples.data(), frames) == frames;
    sf_close(file);
    return ok;
}

int tone(const char* path, int rate, double seconds)
{
    Audio audio;
    audio.rate = rate;
    audio.channels = 2;
    const auto frames = static_cast<size_t>(seconds * rate);
    const double pi = 3.14159265358979323846;
    for (size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / rate;
        const double swell = 0.6 + 0.4 * std::sin(2.0 * pi * 2.0 * t);
        const double voice = 0.25 * std::cos(2.0 * pi * 190.0 * t) + 0.1 * std::cos(2.0 * pi * 570.0 * t + 0.5);
        audio.samples.push_back(static_cast<float>(swell * voice));
        audio.samples.push_back(static_cast<float>(0.7 * swell * voice));
    }
    return write(path, audio) ? 0 : 2;
}

// The plug-in answers silence with exact zeros and keeps channels apart, so
// a channel's first sound in the recording is where the sound reached it,
// plus the latency. pw-link makes one link at a time, so each channel has
// its own moment.
bool findArrivals(const Audio& recording, size_t arrival[2])
{
    for (size_t c = 0; c < 2; ++c) {
        size_t k = 0;
        while (k < recording.frames() && recording.samples[k * 2 + c] == 0.0f)
            ++k;
        if (k < kLatency || k == recording.frames()) {
            std::fprintf(stderr, "channel %zu: no sound came through whole (first sound at frame %zu of %zu)\n", c, k,
                         recording.frames());
            return false;
        }
        arrival[c] = k - kLatency;
    }
    return true;
}

bool readSound(const char* soundPath, Audio& sound)
{
    if (!read(soundPath, sound))
        return false;
    if (sound.channels != 2 || sound.frames() == 0 || sound.samples[0] == 0.0f || sound.samples[1] == 0.0f) {
        std::fprintf(stderr, "the sound must be stereo and start with sound on both channels\n");
        return false;
    }
    return true;
}

bool readRecording(const char* recordingPath, const Audio& sound, Audio& recording)
{
    if (!read(recordingPath, recording))
        return false;
    if (recording.channels != 2 || recording.rate != sound.rate) {
        std::fprintf(stderr, "the recording must be stereo at the sound's rate\n");
        return false;
    }
    return true;
}

int arrivals(const char* soundPath, const char* recordingPath)
{
    Audio sound, recording;
    size_t arrival[2];
    if (!readSound(soundPath, sound) || !readRecording(recordingPath, sound, recording))
        return 2;
    if (!findArrivals(recording, arrival))
        return 1;
    std::printf("%zu %zu\n", arrival[0], arrival[1]);
    return 0;
}

int pad(const char* soundPath, const size_t lead[2], const size_t skip[2], const char* outPath)
{
    Audio sound;
    if (!readSound(soundPath, sound))
        return 2;
    Audio out;
    out.rate = sound.rate;
    out.channels = 2;
    out.samples.assign((std::max(lead[0], lead[1]) + sound.frames()) * 2, 0.0f);
    for (size_t c = 0; c < 2; ++c)
        for (size_t i = std::min(skip[c], sound.frames()); i < sound.frames(); ++i)
            out.samples[(lead[c] + i - skip[c]) * 2 + c] = sound.samples[i * 2 + c];
    return write(outPath, out) ? 0 : 2;
}

// One clock for both channels: the first arrival in the recording is frame
// LEAD of the reference, a latency later. Each channel is compared from its
// own first sound to the last recorded frame, past the sound's end (the
// plug-in's tail included).
int compare(const char* soundPath, const char* recordingPath, const char* referencePath, size_t lead)
{
    Audio sound, recording, reference;
    size_t arrival[2];
    if (!readSound(soundPath, sound) || !readRecording(recordingPath, sound, recording) ||
        !read(referencePath, reference))
        return 2;
    if (reference.channels != 2 || !findArrivals(recording, arrival))
        return 1;
    const size_t first = std::min(arrival[0], arrival[1]);
    int result = 0;
    for (size_t c = 0; c < 2; ++c) {
        const size_t from = arrival[c] + kLatency;
        const size_t at = lead + arrival[c] - first;
        const size_t count = std::min(recording.frames() - from, reference.frames() - std::min(reference.frames(), at));
        size_t exact = 0;
        double worst = 0.0;
        for (size_t i = 0; i < count; ++i) {
            const float a = recording.samples[(from + i) * 2 + c];
            const float b = reference.samples[(at + i) * 2 + c];
            exact += a == b;
            worst = std::max(worst, std::fabs(static_cast<double>(a) - b));
        }
        std::printf("channel %zu, against the reference from frame %zu: %zu of %zu samples equal,"
                    " largest difference %g\n",
                    c, at, exact, count, worst);
        if (at + count < lead + sound.frames() || exact != count)
            result = 1;
    }
    return result;
}

int passed(const char* soundPath, const char* recordingPath)
{
    Audio sound, recording;
    if (!readSound(soundPath, sound) || !readRecording(recordingPath, sound, recording))
        return 2;
    int result = 0;
    for (size_t c = 0; c < 2; ++c) {
        size_t from = 0;
        while (from < recording.frames() && recording.samples[from * 2 + c] == 0.0f)
            ++from;
        const size_t count = std::min(sound.frames(), recording.frames() - from);
        size_t exact = 0;
        for (size_t i = 0; i < count; ++i)
            exact += recording.samples[(from + i) * 2 + c] == sound.samples[i * 2 + c];
        std::printf("channel %zu, from recorded frame %zu: %zu of %zu samples of the sound there unchanged\n", c, from,
                    exact, sound.frames());
        if (exact != sound.frames())
            result = 1;
    }
    return result;
}

} // namespace

int main(int argc, char** argv)
{
    auto frames = [](const char* text) { return static_cast<size_t>(std::strtoul(text, nullptr, 10)); };
    if (argc == 5 && std::strcmp(argv[1], "tone") == 0)
        return tone(argv[2], std::atoi(argv[3]), std::atof(argv[4]));
    if (argc == 4 && std::strcmp(argv[1], "arrivals") == 0)
        return arrivals(argv[2], argv[3]);
    if (argc == 8 && std::strcmp(argv[1], "pad") == 0) {
        const size_t lead[2] = {frames(argv[3]), frames(argv[4])};
        const size_t skip[2] = {frames(argv[5]), frames(argv[6])};
        return pad(argv[2], lead, skip, argv[7]);
    }
    if (argc == 4 && std::strcmp(argv[1], "passed") == 0)
        return passed(argv[2], argv[3]);
    if (argc == 6 && std::strcmp(argv[1], "compare") == 0)
        return compare(argv[2], argv[3], argv[4], frames(argv[5]));
    std::fprintf(stderr, "usage: filter_chain_check tone OUT RATE SECONDS | arrivals SOUND RECORDING"
                         " | pad SOUND LEAD0 LEAD1 SKIP0 SKIP1 OUT | compare SOUND RECORDING REFERENCE LEAD"
                         " | passed SOUND RECORDING\n");
    return 2;
}
