#include <algorithm>
#include <cmath>

#include "engine/engine.h"
#include "engine/ms_env_est.h"
#include "params/params.h"

namespace {

// The loudest the oscillator gets (+12 dB level, square of amplitude 2), and
// the loudest output volume (+20 dB): the tail is the same whatever "Mix"
// and "Volume" say, so a host need not ask again when they move.
constexpr double kOscillatorPeak = 8.0;
constexpr double kMaxOutputGain = 10.0;
// -80 dBFS.
constexpr double kSilence = 1.0e-4;
// The 20 Hz high-pass rings for a few of its time constants, and the last
// block still has to leave the ring.
constexpr double kRingSeconds = 0.1;
constexpr double kMaxSeconds = 120.0;

double plainOf(const audio_engine_t* engine, const CParamSpec& spec)
{
    return spec.toPlain(engine_get_param(engine, spec.paramId));
}

} // namespace

uint32_t engine_tail_samples(const audio_engine_t* engine)
{
    if (!engine || !engine->handles)
        return 0;
    EnvEstFader* fader = CMsEnvEst::fader(engine->handles);
    if (!fader)
        return 0;
    const CEnvEst* env = fader->getModule();
    const double inputGain = std::pow(10.0, plainOf(engine, paramIntensity()) / 20.0);
    // Full scale through the input gain; the detectors clamp at 100.
    const double loudest = std::min(100.0, inputGain * inputGain);
    const double floor = kSilence / (kOscillatorPeak * kMaxOutputGain);
    const double envelopeSamples = env->releaseSamples(static_cast<float>(loudest), static_cast<float>(floor));

    const double moduleRate = env->getSampleRate();
    const double hostRate = engine->sampleRate ? engine->sampleRate : moduleRate;
    const double seconds = std::min(kMaxSeconds, envelopeSamples / moduleRate + kRingSeconds);
    return static_cast<uint32_t>(std::ceil(seconds * hostRate));
}
