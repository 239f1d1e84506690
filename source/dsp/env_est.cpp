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

// Applied coefficients always keep 1 - coef; the reset placeholders keep 1.
inline bool hasCoefficients(const EnvEstDetector& d)
{
    return d.smoothKeep == 1.0f - d.smoothCoef;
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
        // Coefficients are placeholders: every channel is dirty, so its first
        // block recomputes them. The state starts silent, where every law
        // rises from, so an estimator that has heard nothing gives zeros.
        detector[i] = EnvEstDetector{1.0f, 1.0f, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f, 1.0f, 0.0f};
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
    // A source that has not processed since reset holds placeholder
    // coefficients, which turn the smoother into an integrator: take the
    // settings it is about to apply and compute coefficients from them instead.
    if (!hasCoefficients(from.detector[j])) {
        requested[i] = from.requested[j];
        dirty[i] = 1;
    }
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

namespace {

// The coefficients of settings s; the state fields of det stay as they are.
void computeCoefficients(const EnvEstSettings& s, float decimatedRate, uint32_t sampleRate, EnvEstDetector& det)
{
    const float dk = decimatedRate * 0.001f;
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

// Steps of a geometric fall by keep per step from `from` to below `to`.
double geometricSteps(double keep, double from, double to)
{
    if (from <= to || keep <= 0.0)
        return 0.0;
    if (keep >= 1.0)
        return HUGE_VAL;
    return std::ceil(std::log(to / from) / std::log(keep));
}

} // namespace

void CEnvEst::applySettings(uint32_t i)
{
    applied[i] = requested[i];
    setupDecimation(i);
    computeCoefficients(applied[i], decimation[i].decimatedRate, sampleRate, detector[i]);
}

uint32_t CEnvEst::releaseSamples(float fromPower, float floor) const
{
    if (params.numChannels == 0)
        return 0;
    const EnvEstSettings& s = requested[0];
    uint32_t factor = decimation[0].factor;
    if (s.decimation >= 0 && s.decimation <= 7)
        factor = 1u << s.decimation;
    EnvEstDetector det{};
    computeCoefficients(s, static_cast<float>(sampleRate) / static_cast<float>(factor), sampleRate, det);

    // Each stage may only start falling once the one before has fallen, so
    // the sum of their falls bounds the whole.
    const double from = fromPower;
    const double to = floor;
    double values = geometricSteps(det.smoothKeep, from, to);
    switch (s.detector) {
    case 0:
        values += geometricSteps(1.0 - det.releaseCoef, from, to);
        break;
    case 1:
        values += det.releaseCoef > 0.0f ? std::ceil(from / det.releaseCoef) : HUGE_VAL;
        break;
    case 2: {
        values += geometricSteps(det.releaseCoef, from, to);
        // The floor of law 2 follows the block level, one step per block.
        const double blocks = geometricSteps(det.levelKeep, from * 0.01, to);
        values += blocks * static_cast<double>(params.blockLength) / factor;
        break;
    }
    default:
        break;
    }
    // The last value is held for a whole decimation step.
    const double samples = (values + 1.0) * factor;
    return samples < 4.0e9 ? static_cast<uint32_t>(samples) : 4000000000u;
}

namespace {

// Per-channel values of one kernel call, C channels side by side.
template <int C>
struct Lanes {
    const float* x[C];
    float* y[C];
    float invFactor[C];
    float smoothCoef[C];
    float smoothKeep[C];
    float smoothed[C];
    float sum[C];
    float e[C];
    float attack[C];
    float release[C];
};

// Squares, decimation and power smoother in one pass; with Law0 the one-pole
// detector runs in the same pass, as it needs nothing from the block level.
// Factor is the decimation factor when known at compile time, 0 otherwise.
template <int C, bool Law0, uint32_t Factor>
inline void smoothPass(Lanes<C>& l, uint32_t count, uint32_t runFactor)
{
    const uint32_t factor = Factor ? Factor : runFactor;
    const float* x[C];
    float* y[C];
    float invFactor[C], smoothCoef[C], smoothKeep[C], smoothed[C], sum[C];
    float e[C], attack[C], release[C], keepA[C], keepR[C];
    for (int c = 0; c < C; ++c) {
        x[c] = l.x[c];
        y[c] = l.y[c];
        invFactor[c] = l.invFactor[c];
        smoothCoef[c] = l.smoothCoef[c];
        smoothKeep[c] = l.smoothKeep[c];
        smoothed[c] = l.smoothed[c];
        sum[c] = 0.0f;
        e[c] = l.e[c];
        attack[c] = l.attack[c];
        release[c] = l.release[c];
        keepA[c] = 1.0f - attack[c];
        keepR[c] = 1.0f - release[c];
    }
    for (uint32_t k = 0; k < count; ++k) {
        for (int c = 0; c < C; ++c) {
            float v;
            if (Factor == 1) {
                v = (x[c][k] * x[c][k]) * invFactor[c];
            } else {
                const float* xk = x[c] + k * factor;
                float acc = xk[0] * xk[0];
                for (uint32_t j = 1; j < factor; ++j)
                    acc += xk[j] * xk[j];
                v = acc * invFactor[c];
            }
            smoothed[c] = smoothCoef[c] * v + smoothKeep[c] * smoothed[c];
            sum[c] += smoothed[c];
            if (Law0) {
                const float p = smoothed[c];
                e[c] = p > e[c] ? p * attack[c] + keepA[c] * e[c] : p * release[c] + keepR[c] * e[c];
                y[c][k] = e[c];
            } else {
                y[c][k] = smoothed[c];
            }
        }
    }
    for (int c = 0; c < C; ++c) {
        l.smoothed[c] = smoothed[c];
        l.sum[c] = sum[c];
        l.e[c] = e[c];
    }
}

} // namespace

template <int C>
void CEnvEst::kernel(const uint32_t* moduleChannels, const float* const* inputs, float* const* outputs)
{
    const EnvEstDecimation& dec = decimation[moduleChannels[0]];
    const uint32_t count = dec.count;
    const uint32_t factor = dec.factor;
    const int32_t law = applied[moduleChannels[0]].detector;

    // The first count samples of each output hold the values until the hold
    // stage spreads them; in place this only overwrites samples already read.
    Lanes<C> l;
    for (int c = 0; c < C; ++c) {
        const EnvEstDetector& d = detector[moduleChannels[c]];
        l.x[c] = inputs[c];
        l.y[c] = outputs[c];
        l.invFactor[c] = decimation[moduleChannels[c]].invFactor;
        l.smoothCoef[c] = d.smoothCoef;
        l.smoothKeep[c] = d.smoothKeep;
        l.smoothed[c] = d.smoothed;
        l.e[c] = d.envelope;
        if (l.e[c] > 100.0f)
            l.e[c] = 100.0f;
        l.attack[c] = d.attackCoef;
        l.release[c] = d.releaseCoef;
    }
    if (law == 0) {
        if (factor == 1)
            smoothPass<C, true, 1>(l, count, factor);
        else if (factor == 2)
            smoothPass<C, true, 2>(l, count, factor);
        else
            smoothPass<C, true, 0>(l, count, factor);
    } else {
        if (factor == 1)
            smoothPass<C, false, 1>(l, count, factor);
        else if (factor == 2)
            smoothPass<C, false, 2>(l, count, factor);
        else
            smoothPass<C, false, 0>(l, count, factor);
    }

    float* y[C];
    float level[C], e[C], attack[C], release[C];
    for (int c = 0; c < C; ++c) {
        EnvEstDetector& d = detector[moduleChannels[c]];
        y[c] = outputs[c];
        float smoothed = l.smoothed[c];
        if (smoothed < kEpsilon)
            smoothed = 0.0f;
        d.smoothed = smoothed;
        level[c] = l.sum[c] * decimation[moduleChannels[c]].invCount * d.levelCoef + d.level * d.levelKeep;
        if (level[c] < kEpsilon)
            level[c] = 0.0f;
        d.level = level[c];
        e[c] = l.e[c];
        attack[c] = l.attack[c];
        release[c] = l.release[c];
    }

    switch (law) {
    case 0:
        for (int c = 0; c < C; ++c)
            detector[moduleChannels[c]].envelope = e[c] < kEpsilon ? 0.0f : e[c];
        break;
    case 1: {
        // Below the gate the envelope may only fall.
        float up[C];
        for (int c = 0; c < C; ++c)
            up[c] = gateThreshold > level[c] ? 0.0f : attack[c];
        // Both steps are computed and one is chosen: no branch to mispredict.
        for (uint32_t k = 0; k < count; ++k) {
            for (int c = 0; c < C; ++c) {
                const float v = y[c][k];
                const float ec = e[c];
                const float rise = ec + up[c];
                const float fall = ec - release[c];
                const float stepped = v > ec ? rise : (ec > v ? fall : ec);
                const float next = stepped > 0.0f ? stepped : 0.0f;
                e[c] = next;
                y[c][k] = next;
            }
        }
        for (int c = 0; c < C; ++c)
            detector[moduleChannels[c]].envelope = e[c];
        break;
    }
    case 2: {
        for (int c = 0; c < C; ++c) {
            const float levelFloor = level[c] * 0.01f;
            if (levelFloor > e[c])
                e[c] = levelFloor;
        }
        for (uint32_t k = 0; k < count; ++k) {
            for (int c = 0; c < C; ++c) {
                const float v = y[c][k];
                const float ec = e[c];
                const float rise = ec * attack[c];
                const float fall = ec * release[c];
                const float next = ec < v ? rise : (ec > v ? fall : ec);
                e[c] = next;
                y[c][k] = next;
            }
        }
        for (int c = 0; c < C; ++c)
            detector[moduleChannels[c]].envelope = e[c];
        break;
    }
    default:
        // The smoothed power is the envelope.
        break;
    }

    // Hold: the values are set aside so that in place none is overwritten
    // before it is spread, and the spreading runs forwards.
    if (factor > 1) {
        for (int c = 0; c < C; ++c) {
            float* const values = scratch;
            float* const out = y[c];
            for (uint32_t k = 0; k < count; ++k)
                values[k] = out[k];
            if (factor == 2) {
                for (uint32_t k = 0; k < count; ++k) {
                    out[2 * k] = values[k];
                    out[2 * k + 1] = values[k];
                }
            } else {
                for (uint32_t k = 0; k < count; ++k)
                    for (uint32_t j = 0; j < factor; ++j)
                        out[k * factor + j] = values[k];
            }
        }
    }
}

bool CEnvEst::pairable(uint32_t i, uint32_t j) const
{
    return applied[i].detector == applied[j].detector && decimation[i].count == decimation[j].count
           && decimation[i].factor == decimation[j].factor;
}

int32_t CEnvEst::run(uint32_t /*frames*/, float* const* inputs, float* const* outputs)
{
    const uint32_t count = params.numChannels;
    for (uint32_t i = 0; i < count; ++i) {
        if (active[i] && due(i)) {
            applySettings(i);
            dirty[i] = 0;
        }
    }
    uint32_t i = 0;
    while (i < count) {
        if (!active[i] || !inputs[i] || !outputs[i]) {
            ++i;
            continue;
        }
        const uint32_t j = i + 1;
        // Two channels that share a buffer must run one after the other.
        if (j < count && active[j] && inputs[j] && outputs[j] && pairable(i, j) && inputs[j] != inputs[i]
            && outputs[j] != outputs[i] && inputs[j] != outputs[i] && outputs[j] != inputs[i]) {
            const uint32_t pair[2] = {i, j};
            const float* in[2] = {inputs[i], inputs[j]};
            float* out[2] = {outputs[i], outputs[j]};
            kernel<2>(pair, in, out);
            i += 2;
        } else {
            const float* in[1] = {inputs[i]};
            float* out[1] = {outputs[i]};
            kernel<1>(&i, in, out);
            ++i;
        }
    }
    return 0;
}

int32_t CEnvEst::process(AudioFrame& frame)
{
    const int32_t gate = admit(frame.frames);
    if (gate <= 0)
        return gate;
    if (!gatherChannels(frame, inPtrs) || !gatherChannels(frame, outPtrs))
        return -1;
    return run(frame.frames, inPtrs, outPtrs);
}

int32_t CEnvEst::processBuffers(uint32_t frames, float* const* inputs, float* const* outputs)
{
    const int32_t gate = admit(frames);
    if (gate <= 0)
        return gate;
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
