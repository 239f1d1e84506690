#include "dsp/env_est.h"

#include <cmath>

namespace {

constexpr float kEpsilon = 1.1920929e-7f; // 2^-23

// One-pole coefficient for a time constant of ms at kHz samples per ms.
inline float onePole(float perMs, float ms)
{
    const float length = perMs * ms + kEpsilon;
    return 1.0f / (length > 1.0f ? length : 1.0f);
}

} // namespace

CEnvEst* CEnvEst::walk(MemWalker& walker, const envEst_params_t& p)
{
    CEnvEst* self = walker.object<CEnvEst>();
    walkChannels(walker, self, p.numRanges, p.numChannels);
    walker.take(self, &CEnvEst::scratch, p.blockLength, 8);
    walker.take(self, &CEnvEst::inPtrs, p.numChannels, 8);
    walker.take(self, &CEnvEst::outPtrs, p.numChannels, 8);
    walker.take(self, &CEnvEst::applied, p.numChannels, 8);
    walker.take(self, &CEnvEst::requested, p.numChannels, 8);
    walker.take(self, &CEnvEst::decimation, p.numChannels, 8);
    walker.take(self, &CEnvEst::detector, p.numChannels, 8);
    return self;
}

int32_t CEnvEst::reset()
{
    sampleRate = 44100;
    for (uint32_t i = 0; i < params.numChannels; ++i) {
        // Placeholders: every channel is dirty, so its first block recomputes them.
        detector[i] = EnvEstDetector{1.0f, 1.0f, 0.1f, 1.0f, 1.0f, 0.1f, 1.0f, 1.0f, 0.1f};
        requested[i] = EnvEstSettings{1.0f, 1.0f, 1.0f, 0.1f, 1, 0};
        setupDecimation(i);
    }
    resetFlags();
    return 0;
}

int32_t CEnvEst::setChannelRanges(const buffer_range_t* ranges, uint32_t count)
{
    if (acceptRanges(ranges, count) != 0)
        return -1;
    ready = true;
    return 0;
}

int32_t CEnvEst::setSampleRate(uint32_t rateCode)
{
    uint32_t rate = 44100;
    const int32_t status = rateFromCode(rateCode, &rate);
    sampleRate = rate;
    markAllDirty();
    return status;
}

int32_t CEnvEst::copyChannelState(uint32_t channel, const CEnvEst& from)
{
    uint32_t i = 0;
    uint32_t j = 0;
    if (lookup(channel, &i) != 0 || from.lookup(channel, &j) != 0)
        return -1;
    detector[i] = from.detector[j];
    applied[i] = from.applied[j];
    decimation[i] = from.decimation[j];
    dirty[i] = 0;
    return 0;
}

void CEnvEst::setupDecimation(uint32_t i)
{
    EnvEstDecimation& d = decimation[i];
    const int32_t e = applied[i].decimation;
    // Exponent 8 is accepted by the setter but leaves the decimation as it was.
    if (e >= 0 && e <= 7) {
        d.factor = 1u << e;
        d.invFactor = 1.0f / static_cast<float>(d.factor);
        d.decimatedRate = static_cast<float>(sampleRate) * d.invFactor;
        d.count = params.blockLength >> e;
    }
    d.invCount = 1.0f / static_cast<float>(d.count);
}

void CEnvEst::applySettings(uint32_t i)
{
    applied[i] = requested[i];
    setupDecimation(i);
    const EnvEstSettings& s = applied[i];
    EnvEstDetector& det = detector[i];
    const float dk = decimation[i].decimatedRate * 0.001f;
    const float fk = static_cast<float>(sampleRate) * 0.001f;
    det.smoothCoef = onePole(dk, s.smoothMs);
    det.smoothKeep = 1.0f - det.smoothCoef;
    // Updated once per block, but timed at the full sample rate.
    det.levelCoef = onePole(fk, s.levelMs);
    det.levelKeep = 1.0f - det.levelCoef;
    const float a = onePole(dk, s.attackMs);
    const float r = onePole(dk, s.releaseMs);
    switch (s.detector) {
    case 0:
    case 1:
        det.attackCoef = a;
        det.releaseCoef = r;
        break;
    case 2:
        // Over one attack (release) time the envelope may rise (fall) by 10^0.6.
        det.attackCoef = static_cast<float>(std::pow(10.0, static_cast<double>(0.6f * a)));
        det.releaseCoef = static_cast<float>(std::pow(10.0, static_cast<double>(-0.6f * r)));
        break;
    case 3:
        det.attackCoef = 0.0f;
        det.releaseCoef = 0.0f;
        break;
    default:
        break;
    }
}

void CEnvEst::channel(uint32_t i, const float* x, float* y)
{
    const EnvEstDecimation& d = decimation[i];
    EnvEstDetector& det = detector[i];
    const uint32_t count = d.count;
    const uint32_t factor = d.factor;
    const float invFactor = d.invFactor;
    float* s = scratch;

    // Squares, decimation and power smoother in one pass.
    const float smoothCoef = det.smoothCoef;
    const float smoothKeep = det.smoothKeep;
    float smoothed = det.smoothed;
    float sum = 0.0f;
    if (factor == 1) {
        for (uint32_t k = 0; k < count; ++k) {
            const float v = (x[k] * x[k]) * invFactor;
            smoothed = smoothCoef * v + smoothKeep * smoothed;
            s[k] = smoothed;
            sum += smoothed;
        }
    } else {
        for (uint32_t k = 0; k < count; ++k) {
            const float* xk = x + k * factor;
            float acc = xk[0] * xk[0];
            for (uint32_t j = 1; j < factor; ++j)
                acc += xk[j] * xk[j];
            smoothed = smoothCoef * (acc * invFactor) + smoothKeep * smoothed;
            s[k] = smoothed;
            sum += smoothed;
        }
    }
    if (smoothed < kEpsilon)
        smoothed = 0.0f;
    det.smoothed = smoothed;

    float level = sum * d.invCount * det.levelCoef + det.level * det.levelKeep;
    if (level < kEpsilon)
        level = 0.0f;
    det.level = level;

    float e = det.envelope;
    if (e > 100.0f)
        e = 100.0f;
    switch (applied[i].detector) {
    case 0: {
        const float a = det.attackCoef;
        const float r = det.releaseCoef;
        const float keepA = 1.0f - a;
        const float keepR = 1.0f - r;
        for (uint32_t k = 0; k < count; ++k) {
            const float v = s[k];
            e = v > e ? v * a + keepA * e : v * r + keepR * e;
            s[k] = e;
        }
        det.envelope = e < kEpsilon ? 0.0f : e;
        break;
    }
    case 1: {
        // Below the gate the envelope may only fall.
        const float up = gateThreshold > level ? 0.0f : det.attackCoef;
        const float down = det.releaseCoef;
        for (uint32_t k = 0; k < count; ++k) {
            const float v = s[k];
            if (v > e)
                e = e + up;
            else if (e > v)
                e = e - down;
            e = e > 0.0f ? e : 0.0f;
            s[k] = e;
        }
        det.envelope = e;
        break;
    }
    case 2: {
        const float a = det.attackCoef;
        const float r = det.releaseCoef;
        const float levelFloor = level * 0.01f;
        if (levelFloor > e)
            e = levelFloor;
        for (uint32_t k = 0; k < count; ++k) {
            const float v = s[k];
            if (e < v)
                e = e * a;
            else if (e > v)
                e = e * r;
            s[k] = e;
        }
        det.envelope = e;
        break;
    }
    default:
        // The smoothed power is the envelope.
        break;
    }

    for (uint32_t k = 0; k < count; ++k) {
        const float v = s[k];
        float* yk = y + k * factor;
        for (uint32_t j = 0; j < factor; ++j)
            yk[j] = v;
    }
}

int32_t CEnvEst::run(uint32_t /*frames*/, float* const* inputs, float* const* outputs)
{
    for (uint32_t i = 0; i < params.numChannels; ++i) {
        if (!active[i])
            continue;
        if (due(i)) {
            applySettings(i);
            dirty[i] = 0;
        }
        const float* x = inputs[i];
        float* y = outputs[i];
        if (x && y)
            channel(i, x, y);
    }
    return 0;
}

int32_t CEnvEst::process(AudioFrame& frame)
{
    if (frame.frames != params.blockLength)
        return -1;
    if (!ready)
        return 0;
    for (uint32_t i = 0; i < params.numChannels; ++i) {
        const uint32_t channel = channelIndex[i];
        if (!frame.channels || channel >= frame.channelCount)
            return -1;
        inPtrs[i] = frame.channels[channel];
        outPtrs[i] = frame.channels[channel];
    }
    return run(frame.frames, inPtrs, outPtrs);
}

int32_t CEnvEst::processBuffers(uint32_t frames, float* const* inputs, float* const* outputs)
{
    if (frames != params.blockLength)
        return -1;
    if (!ready)
        return 0;
    if (!inputs || !outputs)
        return -1;
    return run(frames, inputs, outputs);
}

int32_t CEnvEst::setTime(float EnvEstSettings::*field, float ms)
{
    if (!(ms >= 0.0f))
        return -1;
    for (uint32_t i = 0; i < params.numChannels; ++i) {
        requested[i].*field = ms;
        dirty[i] = 1;
    }
    return 0;
}

int32_t CEnvEst::setAttack(float ms)
{
    return setTime(&EnvEstSettings::attackMs, ms);
}

int32_t CEnvEst::setRelease(float ms)
{
    return setTime(&EnvEstSettings::releaseMs, ms);
}

int32_t CEnvEst::setSmoothing(float ms)
{
    return setTime(&EnvEstSettings::smoothMs, ms);
}

int32_t CEnvEst::setLevelTime(float ms)
{
    return setTime(&EnvEstSettings::levelMs, ms);
}

int32_t CEnvEst::setDetector(int32_t law)
{
    if (law < 0 || law > 4)
        return -1;
    for (uint32_t i = 0; i < params.numChannels; ++i) {
        requested[i].detector = law;
        dirty[i] = 1;
    }
    return 0;
}

int32_t CEnvEst::setDecimation(int32_t exponent)
{
    if (exponent < 0 || exponent > 8)
        return -1;
    for (uint32_t i = 0; i < params.numChannels; ++i) {
        requested[i].decimation = exponent;
        dirty[i] = 1;
    }
    return 0;
}

int32_t CEnvEst::getAgreed(float EnvEstSettings::*field, float* ms) const
{
    if (!ms || params.numChannels == 0)
        return -1;
    const float first = requested[0].*field;
    *ms = first;
    float sum = 0.0f;
    for (uint32_t i = 0; i < params.numChannels; ++i)
        sum += requested[i].*field;
    const float expected = static_cast<float>(params.numChannels) * first;
    return std::fabs(sum - expected) < kEpsilon ? 0 : -1;
}

int32_t CEnvEst::getAttack(float* ms) const
{
    return getAgreed(&EnvEstSettings::attackMs, ms);
}

int32_t CEnvEst::getRelease(float* ms) const
{
    return getAgreed(&EnvEstSettings::releaseMs, ms);
}
