// Lines a recording of the filter chain up with the render tool's output.
//   tone OUT RATE SECONDS  writes a stereo voice-like test file that starts
//                          with sound
//   silence OUT RATE SECONDS
//                          writes a silent stereo file
//   pad IN RECORDING SILENCE OUT
//                          writes IN behind as many silent frames as the chain
//                          ran before the file arrived (printed), found against
//                          SILENCE, the render tool's output for silence, so
//                          the render tool starts the plug-in from the same point
//   compare RECORDING REFERENCE SILENCE IN
//                          the recording must equal the render tool's output
//                          for the padded input, delayed by the plug-in's
//                          latency (the render tool takes it out)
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

int silence(const char* path, int rate, double seconds)
{
    Audio audio;
    audio.rate = rate;
    audio.channels = 2;
    audio.samples.assign(static_cast<size_t>(seconds * rate) * 2, 0.0f);
    return write(path, audio) ? 0 : 2;
}

// Where each channel's link came alive and where the file reached it.
struct Onsets {
    size_t live[2];
    size_t file[2];
};

// Until the file arrives, the chain's plug-in hears silence and says exactly
// what the render tool's says to silence. A channel counts from the first
// frame where the recording matches that (its links are up and carry
// sound), and the file arrived where they part again. pw-link makes one
// link at a time, so each channel has its own moments.
bool findOnsets(const Audio& recording, const Audio& quiet, Onsets& onsets)
{
    const size_t frames = std::min(quiet.frames(), recording.frames() - std::min(recording.frames(), kLatency));
    for (size_t c = 0; c < 2; ++c) {
        auto rec = [&](size_t k) { return recording.samples[(k + kLatency) * 2 + c]; };
        auto sil = [&](size_t k) { return quiet.samples[k * 2 + c]; };
        size_t k = 0;
        while (k < frames && !(rec(k) == sil(k) && rec(k) != 0.0f))
            ++k;
        onsets.live[c] = k;
        while (k < frames && rec(k) == sil(k))
            ++k;
        onsets.file[c] = k;
        if (k == frames) {
            std::fprintf(stderr, "channel %zu: the file never reached the plug-in\n", c);
            return false;
        }
    }
    return true;
}

bool readAll(const char* inPath, const char* recordingPath, const char* silencePath, Audio& in, Audio& recording,
             Audio& quiet)
{
    if (!read(inPath, in) || !read(recordingPath, recording) || !read(silencePath, quiet))
        return false;
    if (in.channels != 2 || recording.channels != 2 || quiet.channels != 2 || in.rate != recording.rate) {
        std::fprintf(stderr, "stereo files at one rate expected\n");
        return false;
    }
    if (in.samples.empty() || in.samples[0] == 0.0f || in.samples[1] == 0.0f) {
        std::fprintf(stderr, "the input must start with sound\n");
        return false;
    }
    return true;
}

int pad(const char* inPath, const char* recordingPath, const char* silencePath, const char* outPath)
{
    Audio in, recording, quiet;
    Onsets onsets;
    if (!readAll(inPath, recordingPath, silencePath, in, recording, quiet))
        return 2;
    if (!findOnsets(recording, quiet, onsets))
        return 1;
    // What the plug-in heard: silence until the file started playing with
    // the first link, and on a channel linked later, the file from there on.
    const size_t start = std::min(onsets.file[0], onsets.file[1]);
    Audio out;
    out.rate = in.rate;
    out.channels = 2;
    out.samples.assign((start + in.frames()) * 2, 0.0f);
    for (size_t c = 0; c < 2; ++c)
        for (size_t i = onsets.file[c] - start; i < in.frames(); ++i)
            out.samples[(start + i) * 2 + c] = in.samples[i * 2 + c];
    if (!write(outPath, out))
        return 2;
    std::printf("file reached the plug-in at frames %zu and %zu\n", onsets.file[0], onsets.file[1]);
    return 0;
}

int compare(const char* recordingPath, const char* referencePath, const char* silencePath, const char* inPath)
{
    Audio in, recording, quiet, reference;
    Onsets onsets;
    if (!readAll(inPath, recordingPath, silencePath, in, recording, quiet) || !read(referencePath, reference))
        return 2;
    if (!findOnsets(recording, quiet, onsets) || reference.channels != 2)
        return 1;
    // From the moment both links were up to the end of the file.
    const size_t from = std::max(onsets.live[0], onsets.live[1]);
    const size_t to = std::min(reference.frames(), recording.frames() - kLatency);
    const size_t fileEnd = std::min(onsets.file[0], onsets.file[1]) + in.frames();
    double worst = 0.0;
    size_t exact = 0;
    for (size_t i = from * 2; i < to * 2; ++i) {
        const float a = recording.samples[i + kLatency * 2];
        const float b = reference.samples[i];
        worst = std::max(worst, std::fabs(static_cast<double>(a) - b));
        exact += a == b;
    }
    std::printf("compared frames %zu to %zu (the file ends at %zu): %zu of %zu samples equal, largest difference %g\n",
                from, to, fileEnd, exact, (to - from) * 2, worst);
    if (to < fileEnd - in.frames() / 10 || worst > 1e-6)
        return 1;
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 5 && std::strcmp(argv[1], "tone") == 0)
        return tone(argv[2], std::atoi(argv[3]), std::atof(argv[4]));
    if (argc == 5 && std::strcmp(argv[1], "silence") == 0)
        return silence(argv[2], std::atoi(argv[3]), std::atof(argv[4]));
    if (argc == 6 && std::strcmp(argv[1], "pad") == 0)
        return pad(argv[2], argv[3], argv[4], argv[5]);
    if (argc == 6 && std::strcmp(argv[1], "compare") == 0)
        return compare(argv[2], argv[3], argv[4], argv[5]);
    std::fprintf(stderr, "usage: filter_chain_check tone|silence OUT RATE SECONDS | pad IN RECORDING SILENCE OUT | compare RECORDING REFERENCE SILENCE IN\n");
    return 2;
}
