#include "dsp/env_est.h"

#include <cmath>

#include "dsp/sample_math.h"
#include "dsp/simd_kernels.h"

#include <emmintrin.h>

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

// Per-channel values of one kernel call, C channels side by side.
template <int C>
struct EnvEstLanes {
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

namespace {

template <int C>
using Lanes = EnvEstLanes<C>;

// The estimator's steps, each once: on one channel's float, or on a register
// holding channels side by side.

// The power smoother.
template <typename T>
SAMPLE_INLINE T smoothStep(T coef, T keep, T smoothed, T power)
{
    return coef * power + keep * smoothed;
}

// Law 0: one pole, at the attack rate while p is above the envelope.
template <typename T>
SAMPLE_INLINE T onePoleStep(T p, T e, T attack, T keepA, T release, T keepR)
{
    return whereGreater(p, e, p * attack + keepA * e, p * release + keepR * e);
}

// Law 1: up or down by a fixed step, never below 0. Each candidate is
// clamped before the selects, which keeps the clamp out of the recursion's
// chain and gives the bits of clamping the one selected.
template <typename T>
SAMPLE_INLINE T linearStep(T v, T e, T up, T down)
{
    const T zero = splat<T>(0.0f);
    return whereGreater(v, e, greater(e + up, zero), whereGreater(e, v, greater(e - down, zero), greater(e, zero)));
}

// Law 2: up or down by a factor.
template <typename T>
SAMPLE_INLINE T factorStep(T v, T e, T up, T down)
{
    return whereGreater(v, e, e * up, whereGreater(e, v, e * down, e));
}

// Law 1's rise over a block: below the gate the envelope may only fall.
inline float linearRise(float gate, float level, float attack)
{
    return gate > level ? 0.0f : attack;
}

// Law 0's envelope as a block leaves it: a tail below 2^-23 is flushed.
inline float keptEnvelope(float e)
{
    return e < kEpsilon ? 0.0f : e;
}

// Squares, decimation and power smoother in one pass; with Law0 the one-pole
// detector runs in the same pass, as it needs nothing from the block level.
// Factor is the decimation factor when known at compile time, 0 otherwise.
template <int C, bool Law0, uint32_t Factor, bool WithSines>
inline void smoothPass(Lanes<C>& l, uint32_t count, uint32_t runFactor, SineLanes* sines)
{
    const uint32_t factor = Factor ? Factor : runFactor;
    SineLanes lanes;
    if (WithSines)
        lanes = *sines;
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
        if (WithSines && k % 4 == 0)
            lanes.upTo((k + 4 < count ? k + 4 : count) * factor);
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
            smoothed[c] = smoothStep(smoothCoef[c], smoothKeep[c], smoothed[c], v);
            sum[c] += smoothed[c];
            if (Law0) {
                e[c] = onePoleStep(smoothed[c], e[c], attack[c], keepA[c], release[c], keepR[c]);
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
    if (WithSines)
        *sines = lanes;
}

// smoothPass with the sine lanes beside it when there are any.
template <int C, bool Law0, uint32_t Factor>
inline void smoothPassWith(Lanes<C>& l, uint32_t count, uint32_t runFactor, SineLanes* sines)
{
    if (sines)
        smoothPass<C, Law0, Factor, true>(l, count, runFactor, sines);
    else
        smoothPass<C, Law0, Factor, false>(l, count, runFactor, nullptr);
}

// smoothPass for the law and decimation factor of a kernel call.
template <int C>
void smoothPassFor(Lanes<C>& l, int32_t law, uint32_t count, uint32_t factor, SineLanes* sines)
{
    if (law == 0) {
        if (factor == 1)
            smoothPassWith<C, true, 1>(l, count, factor, sines);
        else if (factor == 2)
            smoothPassWith<C, true, 2>(l, count, factor, sines);
        else
            smoothPassWith<C, true, 0>(l, count, factor, sines);
    } else {
        if (factor == 1)
            smoothPassWith<C, false, 1>(l, count, factor, sines);
        else if (factor == 2)
            smoothPassWith<C, false, 2>(l, count, factor, sines);
        else
            smoothPassWith<C, false, 0>(l, count, factor, sines);
    }
}

// The passes below for two channels, in the low lanes of SSE registers: one
// source, compiled for each level that has them. Inlined into a caller built
// for AVX2 they take its encoding and its blends.

// Two channels in the low lanes.
SAMPLE_INLINE __m128 lanePair(float a, float b)
{
    return _mm_unpacklo_ps(_mm_set_ss(a), _mm_set_ss(b));
}

SAMPLE_INLINE void storePair(__m128 v, float* a, float* b)
{
    _mm_store_ss(a, v);
    _mm_store_ss(b, _mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 1, 1, 1)));
}

// The smoother of smoothPass for the lanes of a register, with Law0 the
// one-pole detector.
struct PackedSmoother {
    __m128 invFactor, smoothCoef, smoothKeep, smoothed, sum, e, attack, release, keepA, keepR;

    SAMPLE_INLINE explicit PackedSmoother(const Lanes<2>& l)
        : invFactor(lanePair(l.invFactor[0], l.invFactor[1])),
          smoothCoef(lanePair(l.smoothCoef[0], l.smoothCoef[1])),
          smoothKeep(lanePair(l.smoothKeep[0], l.smoothKeep[1])),
          smoothed(lanePair(l.smoothed[0], l.smoothed[1])),
          sum(_mm_setzero_ps()),
          e(lanePair(l.e[0], l.e[1])),
          attack(lanePair(l.attack[0], l.attack[1])),
          release(lanePair(l.release[0], l.release[1])),
          keepA(_mm_sub_ps(_mm_set1_ps(1.0f), attack)),
          keepR(_mm_sub_ps(_mm_set1_ps(1.0f), release))
    {
    }
    // The full-rate instance in lanes 0 and 1 beside the smoother of the
    // half-rate one in lanes 2 and 3, whose law does not run in the same
    // step (its detector lanes stay at 0).
    SAMPLE_INLINE PackedSmoother(const Lanes<2>& full, const Lanes<2>& half)
        : invFactor(_mm_setr_ps(full.invFactor[0], full.invFactor[1], half.invFactor[0], half.invFactor[1])),
          smoothCoef(_mm_setr_ps(full.smoothCoef[0], full.smoothCoef[1], half.smoothCoef[0], half.smoothCoef[1])),
          smoothKeep(_mm_setr_ps(full.smoothKeep[0], full.smoothKeep[1], half.smoothKeep[0], half.smoothKeep[1])),
          smoothed(_mm_setr_ps(full.smoothed[0], full.smoothed[1], half.smoothed[0], half.smoothed[1])),
          sum(_mm_setzero_ps()),
          e(lanePair(full.e[0], full.e[1])),
          attack(lanePair(full.attack[0], full.attack[1])),
          release(lanePair(full.release[0], full.release[1])),
          keepA(_mm_sub_ps(_mm_set1_ps(1.0f), attack)),
          keepR(_mm_sub_ps(_mm_set1_ps(1.0f), release))
    {
    }
    SAMPLE_INLINE void store(Lanes<2>& l) const
    {
        storePair(smoothed, &l.smoothed[0], &l.smoothed[1]);
        storePair(sum, &l.sum[0], &l.sum[1]);
        storePair(e, &l.e[0], &l.e[1]);
    }
    template <bool Law0>
    SAMPLE_INLINE __m128 step(__m128 squares)
    {
        smoothed = smoothStep(smoothCoef, smoothKeep, smoothed, squares * invFactor);
        sum = sum + smoothed;
        if (!Law0)
            return smoothed;
        e = onePoleStep(smoothed, e, attack, keepA, release, keepR);
        return e;
    }
};

// Four samples of two channels from k on as four pairs: pair i holds sample
// k + i of both channels in its low lanes.
SAMPLE_INLINE void loadQuad(const float* const* x, uint32_t k, __m128* pairs, bool square)
{
    __m128 c0 = _mm_loadu_ps(x[0] + k);
    __m128 c1 = _mm_loadu_ps(x[1] + k);
    if (square) {
        c0 = _mm_mul_ps(c0, c0);
        c1 = _mm_mul_ps(c1, c1);
    }
    pairs[0] = _mm_unpacklo_ps(c0, c1);
    pairs[1] = _mm_movehl_ps(pairs[0], pairs[0]);
    pairs[2] = _mm_unpackhi_ps(c0, c1);
    pairs[3] = _mm_movehl_ps(pairs[2], pairs[2]);
}

// The low lanes of four pairs back as four samples of each channel.
SAMPLE_INLINE void storeQuad(const __m128* pairs, float* const* y, uint32_t k)
{
    const __m128 lo = _mm_unpacklo_ps(pairs[0], pairs[1]);
    const __m128 hi = _mm_unpacklo_ps(pairs[2], pairs[3]);
    _mm_storeu_ps(y[0] + k, _mm_movelh_ps(lo, hi));
    _mm_storeu_ps(y[1] + k, _mm_movehl_ps(hi, lo));
}

// The low lanes of four pairs as eight samples of each channel from k on,
// each value held for two samples; with mix crossfaded there with the
// full-rate instance's outputs, as the fader would do it after the pass.
SAMPLE_INLINE void storeSpread(const __m128* pairs, float* const* full, float* const* out, uint32_t k,
                               const EnvCrossfade* mix)
{
    const __m128 lo = _mm_unpacklo_ps(pairs[0], pairs[1]);
    const __m128 hi = _mm_unpacklo_ps(pairs[2], pairs[3]);
    const __m128 channels[2] = {_mm_movelh_ps(lo, hi), _mm_movehl_ps(hi, lo)};
    __m128 r[2] = {};
    if (mix) {
        // Whole numbers below 2^24: the positions are exact.
        const __m128 index = _mm_setr_ps(0.0f, 1.0f, 2.0f, 3.0f) + static_cast<float>(k);
        r[0] = fadePosition(mix->start + index * mix->inc);
        r[1] = fadePosition(mix->start + (index + 4.0f) * mix->inc);
    }
    for (int c = 0; c < 2; ++c) {
        const __m128 spread[2] = {_mm_unpacklo_ps(channels[c], channels[c]),
                                  _mm_unpackhi_ps(channels[c], channels[c])};
        for (int h = 0; h < 2; ++h) {
            if (!mix) {
                _mm_storeu_ps(out[c] + k + 4 * h, spread[h]);
                continue;
            }
            const __m128 other = _mm_loadu_ps(full[c] + k + 4 * h);
            const __m128 from = mix->halfIsCurrent ? other : spread[h];
            const __m128 to = mix->halfIsCurrent ? spread[h] : other;
            _mm_storeu_ps(out[c] + k + 4 * h, crossfade(r[h], from, to));
        }
    }
}

// smoothPass for two channels at the full rate, the two in the lanes of one
// register, four samples at a time (count a multiple of four).
template <bool Law0, bool WithSines>
SAMPLE_INLINE void packedSmoothPass(Lanes<2>& l, uint32_t count, SineLanes* sines)
{
    SineLanes lanes;
    if (WithSines)
        lanes = *sines;
    PackedSmoother s(l);
    for (uint32_t k = 0; k < count; k += 4) {
        if (WithSines)
            lanes.upTo(k + 4);
        __m128 x[4], y[4];
        loadQuad(l.x, k, x, true);
        for (int i = 0; i < 4; ++i)
            y[i] = s.step<Law0>(x[i]);
        storeQuad(y, l.y, k);
    }
    s.store(l);
    if (WithSines)
        *sines = lanes;
}

SAMPLE_INLINE void packedSmooth(Lanes<2>& l, bool law0, uint32_t count, SineLanes* sines)
{
    if (law0)
        sines ? packedSmoothPass<true, true>(l, count, sines) : packedSmoothPass<true, false>(l, count, nullptr);
    else
        sines ? packedSmoothPass<false, true>(l, count, sines) : packedSmoothPass<false, false>(l, count, nullptr);
}

using PackedSmoothFn = void (*)(Lanes<2>&, bool, uint32_t, SineLanes*);

void packedSmoothSse2(Lanes<2>& l, bool law0, uint32_t count, SineLanes* sines)
{
    packedSmooth(l, law0, count, sines);
}

__attribute__((target("avx2"))) void packedSmoothAvx2(Lanes<2>& l, bool law0, uint32_t count, SineLanes* sines)
{
    packedSmooth(l, law0, count, sines);
}

// The scalar level keeps the scalar pass, as the reference.
constexpr PackedSmoothFn kPackedSmooth[3] = {nullptr, packedSmoothSse2, packedSmoothAvx2};

// Whether the packed pass takes this kernel call.
template <int C>
bool smoothPacked(Lanes<C>& l, int32_t law, uint32_t count, uint32_t factor, SineLanes* sines)
{
    if constexpr (C == 2) {
        const PackedSmoothFn pass = forLevel(kPackedSmooth);
        if (factor != 1 || count % 4 != 0 || !pass)
            return false;
        pass(l, law == 0, count, sines);
        return true;
    }
    return false;
}

} // namespace

template <int C>
inline void CEnvEst::loadLanes(Lanes<C>& l, const uint32_t* moduleChannels, const float* const* inputs,
                        float* const* outputs) const
{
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
}

template <int C>
void CEnvEst::settleLanes(const Lanes<C>& l, const uint32_t* moduleChannels, float* level)
{
    for (int c = 0; c < C; ++c) {
        EnvEstDetector& d = detector[moduleChannels[c]];
        float smoothed = l.smoothed[c];
        if (smoothed < kEpsilon)
            smoothed = 0.0f;
        d.smoothed = smoothed;
        level[c] = l.sum[c] * decimation[moduleChannels[c]].invCount * d.levelCoef + d.level * d.levelKeep;
        if (level[c] < kEpsilon)
            level[c] = 0.0f;
        d.level = level[c];
    }
}

template <int C>
void CEnvEst::holdValues(float* const* y, uint32_t count, uint32_t factor)
{
    // The values are set aside so that in place none is overwritten before it
    // is spread, and the spreading runs forwards.
    if (factor <= 1)
        return;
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

template <int C>
void CEnvEst::kernel(const uint32_t* moduleChannels, const float* const* inputs, float* const* outputs,
                     SineLanes* sines)
{
    const EnvEstDecimation& dec = decimation[moduleChannels[0]];
    const uint32_t count = dec.count;
    const uint32_t factor = dec.factor;
    const int32_t law = applied[moduleChannels[0]].detector;

    // The first count samples of each output hold the values until the hold
    // stage spreads them; in place this only overwrites samples already read.
    Lanes<C> l;
    loadLanes(l, moduleChannels, inputs, outputs);
    if (!smoothPacked(l, law, count, factor, sines))
        smoothPassFor(l, law, count, factor, sines);

    float* y[C];
    float level[C], e[C], attack[C], release[C];
    settleLanes(l, moduleChannels, level);
    for (int c = 0; c < C; ++c) {
        y[c] = outputs[c];
        e[c] = l.e[c];
        attack[c] = l.attack[c];
        release[c] = l.release[c];
    }

    switch (law) {
    case 0:
        for (int c = 0; c < C; ++c)
            detector[moduleChannels[c]].envelope = keptEnvelope(e[c]);
        break;
    case 1: {
        float up[C];
        for (int c = 0; c < C; ++c)
            up[c] = linearRise(gateThreshold, level[c], attack[c]);
        for (uint32_t k = 0; k < count; ++k) {
            for (int c = 0; c < C; ++c) {
                e[c] = linearStep(y[c][k], e[c], up[c], release[c]);
                y[c][k] = e[c];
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
                e[c] = factorStep(y[c][k], e[c], attack[c], release[c]);
                y[c][k] = e[c];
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
    holdValues<C>(y, count, factor);
}

namespace {

// Two channels' buffers, all there and none shared: the channels can run as
// a pair (two that share one must run one after the other).
bool separateBuffers(const float* inA, const float* outA, const float* inB, const float* outB)
{
    return inA && outA && inB && outB && inA != inB && outA != outB && inA != outB && inB != outA;
}

} // namespace

bool CEnvEst::pairable(uint32_t i, uint32_t j) const
{
    return applied[i].detector == applied[j].detector && decimation[i].count == decimation[j].count
           && decimation[i].factor == decimation[j].factor;
}

void CEnvEst::applyDue()
{
    for (uint32_t i = 0; i < params.numChannels; ++i) {
        if (active[i] && due(i)) {
            applySettings(i);
            dirty[i] = 0;
        }
    }
}

int32_t CEnvEst::run(uint32_t /*frames*/, float* const* inputs, float* const* outputs, SineLanes* sines)
{
    const uint32_t count = params.numChannels;
    applyDue();
    uint32_t i = 0;
    while (i < count) {
        if (!active[i] || !inputs[i] || !outputs[i]) {
            ++i;
            continue;
        }
        const uint32_t j = i + 1;
        if (j < count && active[j] && pairable(i, j)
            && separateBuffers(inputs[i], outputs[i], inputs[j], outputs[j])) {
            const uint32_t pair[2] = {i, j};
            const float* in[2] = {inputs[i], inputs[j]};
            float* out[2] = {outputs[i], outputs[j]};
            kernel<2>(pair, in, out, sines);
            i += 2;
        } else {
            const float* in[1] = {inputs[i]};
            float* out[1] = {outputs[i]};
            kernel<1>(&i, in, out, sines);
            ++i;
        }
    }
    return 0;
}

bool CEnvEst::runsAsPair(float* const* inputs, float* const* outputs) const
{
    return params.numChannels == 2 && active[0] && active[1] && pairable(0, 1)
           && decimation[0].count * decimation[0].factor == params.blockLength
           && separateBuffers(inputs[0], outputs[0], inputs[1], outputs[1]);
}

int32_t CEnvEst::processBeside(CEnvEst& outgoing, float* const* outgoingOutputs, CEnvEst& current,
                               float* const* buffers, uint32_t frames, SineLanes* sines, const EnvCrossfade* mix,
                               bool* mixed)
{
    if (mixed)
        *mixed = false;
    // Outside crossfades the outgoing instance is idle: straight to the current one.
    bool apart = outgoing.admit(frames) > 0 && current.admit(frames) > 0 && outgoingOutputs && buffers
                 && outgoing.params.numChannels == 2 && outgoing.active[0] && outgoing.active[1];
    if (apart) {
        outgoing.applyDue();
        current.applyDue();
        apart = outgoing.runsAsPair(buffers, outgoingOutputs) && current.runsAsPair(buffers, buffers);
    }
    for (uint32_t i = 0; i < 2 && apart; ++i)
        for (uint32_t j = 0; j < 2; ++j)
            apart = apart && outgoingOutputs[i] != buffers[j];
    // The one-pole instance at full rate beside a linear one decimated by
    // two, as models switch between them: the second's smoother fits in the
    // first half of the first's pass, its law in the second half. No model
    // pairs other laws so.
    auto fullRate = [](const CEnvEst& m) { return m.applied[0].detector == 0 && m.decimation[0].factor == 1; };
    auto halfRate = [](const CEnvEst& m) { return m.applied[0].detector == 1 && m.decimation[0].factor == 2; };
    apart = apart && frames % 8 == 0;
    const bool halfIsCurrent = apart && fullRate(outgoing) && halfRate(current);
    if (halfIsCurrent || (apart && halfRate(outgoing) && fullRate(current))) {
        const bool mixing = mix && mixed;
        const EnvCrossfade line = mixing ? EnvCrossfade{mix->start, mix->inc, halfIsCurrent} : EnvCrossfade{};
        const bool beside = halfIsCurrent ? runBeside(outgoing, buffers, outgoingOutputs, current, buffers, buffers,
                                                      frames, sines, mixing ? &line : nullptr)
                                          : runBeside(current, buffers, buffers, outgoing, buffers, outgoingOutputs,
                                                      frames, sines, mixing ? &line : nullptr);
        if (beside) {
            if (mixing)
                *mixed = true;
            return 0;
        }
    }
    const int32_t first = outgoing.anyActive() ? outgoing.processBuffers(frames, buffers, outgoingOutputs)
                                               : outgoing.idleStatus(frames, buffers && outgoingOutputs);
    const int32_t second = current.processBuffers(frames, buffers, buffers, sines);
    return first != 0 ? first : second;
}

bool CEnvEst::runBeside(CEnvEst& full, float* const* fullIn, float* const* fullOut, CEnvEst& half,
                        float* const* halfIn, float* const* halfOut, uint32_t frames, SineLanes* sines,
                        const EnvCrossfade* mix)
{
    // The scalar level keeps the instances apart, as the reference.
    static constexpr BesideFn kBeside[4] = {nullptr, besideSse2, besideAvx2, besideAvx512};
    const BesideFn pass = forLevel(kBeside);
    if (!pass)
        return false;
    static const uint32_t pair[2] = {0, 1};
    Lanes<2> a;
    Lanes<2> b;
    full.loadLanes(a, pair, fullIn, fullOut);
    half.loadLanes(b, pair, halfIn, halfOut);
    pass(full, a, half, b, frames, sines, mix);
    return true;
}

template <bool WithSines>
SAMPLE_INLINE void CEnvEst::besidePasses(CEnvEst& full, Lanes<2>& a, CEnvEst& half, Lanes<2>& b, uint32_t frames,
                                         SineLanes* sines, const EnvCrossfade* mix)
{
    SineLanes lanes;
    if (WithSines)
        lanes = *sines;
    static const uint32_t pair[2] = {0, 1};
    const uint32_t count = frames / 2;
    // The half-rate values wait in the instance's hold scratch, one channel
    // after the other, and are spread into the output as the law makes them.
    float* const held[2] = {half.scratch, half.scratch + count};
    // The first half: both smoothers in the four lanes of one register.
    PackedSmoother both(a, b);
    // Four steps of each at a time. Every sample a group reads is loaded
    // before either instance writes, and no group writes where a later one
    // reads: either instance may run in place on the other's input (the
    // spread values of group k end before sample k + 4). With mix, the
    // spread values are crossfaded with the full-rate ones, which are made
    // by then, into the current instance's outputs.
    for (uint32_t k = 0; k < count; k += 4) {
        if (WithSines)
            lanes.upTo(k + 4);
        __m128 x[4], first[4], second[4], fy[4], hy[4];
        loadQuad(a.x, k, x, true);
        loadQuad(b.x, 2 * k, first, true);
        loadQuad(b.x, 2 * k + 4, second, true);
        // Each step of the half-rate instance sums two neighbouring pairs.
        const __m128 sums[4] = {_mm_add_ps(first[0], first[1]), _mm_add_ps(first[2], first[3]),
                                _mm_add_ps(second[0], second[1]), _mm_add_ps(second[2], second[3])};
        for (int i = 0; i < 4; ++i) {
            fy[i] = both.step<true>(_mm_movelh_ps(x[i], sums[i]));
            hy[i] = _mm_movehl_ps(both.smoothed, both.smoothed);
        }
        storeQuad(fy, a.y, k);
        storeQuad(hy, held, k);
    }
    // The half-rate smoother's lanes back to its record, the full-rate ones
    // on to the second half.
    storePair(_mm_movehl_ps(both.smoothed, both.smoothed), &b.smoothed[0], &b.smoothed[1]);
    storePair(_mm_movehl_ps(both.sum, both.sum), &b.sum[0], &b.sum[1]);
    PackedSmoother fa(a);
    fa.smoothed = both.smoothed;
    fa.sum = both.sum;
    fa.e = both.e;
    float level[2];
    half.settleLanes(b, pair, level);
    float rise[2];
    for (int c = 0; c < 2; ++c)
        rise[c] = linearRise(half.gateThreshold, level[c], b.attack[c]);
    __m128 he = lanePair(b.e[0], b.e[1]);
    // In registers: the outputs' stores could otherwise change it.
    const EnvCrossfade line = mix ? *mix : EnvCrossfade{};
    const __m128 ha = lanePair(rise[0], rise[1]);
    const __m128 hr = lanePair(b.release[0], b.release[1]);
    for (uint32_t k = count; k < frames; k += 4) {
        if (WithSines)
            lanes.upTo(k + 4);
        __m128 x[4], fy[4];
        loadQuad(a.x, k, x, true);
        const uint32_t j = k - count;
        __m128 v[4];
        loadQuad(held, j, v, false);
        for (int i = 0; i < 4; ++i) {
            he = linearStep(v[i], he, ha, hr);
            v[i] = he;
        }
        for (int i = 0; i < 4; ++i)
            fy[i] = fa.step<true>(x[i]);
        // The full-rate outputs first: a crossfade reads them up to k + 3.
        storeQuad(fy, a.y, k);
        storeSpread(v, a.y, mix && !line.halfIsCurrent ? a.y : b.y, 2 * j, mix ? &line : nullptr);
    }
    fa.store(a);
    full.settleLanes(a, pair, level);
    for (int c = 0; c < 2; ++c)
        full.detector[c].envelope = keptEnvelope(a.e[c]);
    float e[2];
    storePair(he, &e[0], &e[1]);
    for (int c = 0; c < 2; ++c)
        half.detector[c].envelope = e[c];
    if (WithSines)
        *sines = lanes;
}

void CEnvEst::besideSse2(CEnvEst& full, Lanes<2>& a, CEnvEst& half, Lanes<2>& b, uint32_t frames, SineLanes* sines,
                         const EnvCrossfade* mix)
{
    sines ? besidePasses<true>(full, a, half, b, frames, sines, mix)
          : besidePasses<false>(full, a, half, b, frames, nullptr, mix);
}

__attribute__((target("avx2"))) void CEnvEst::besideAvx2(CEnvEst& full, Lanes<2>& a, CEnvEst& half, Lanes<2>& b,
                                                          uint32_t frames, SineLanes* sines, const EnvCrossfade* mix)
{
    sines ? besidePasses<true>(full, a, half, b, frames, sines, mix)
          : besidePasses<false>(full, a, half, b, frames, nullptr, mix);
}

// The same source with AVX-512's 32 registers: the two instances' state,
// the sines' and the crossfade's stay in them, where AVX2 spills some of it
// in every step.
__attribute__((target("avx2,avx512f,avx512vl"))) void CEnvEst::besideAvx512(CEnvEst& full, Lanes<2>& a,
                                                                          CEnvEst& half, Lanes<2>& b,
                                                                          uint32_t frames, SineLanes* sines,
                                                                          const EnvCrossfade* mix)
{
    sines ? besidePasses<true>(full, a, half, b, frames, sines, mix)
          : besidePasses<false>(full, a, half, b, frames, nullptr, mix);
}

int32_t CEnvEst::process(AudioFrame& frame)
{
    const int32_t gate = admit(frame.frames);
    if (gate <= 0)
        return gate;
    if (!gatherChannels(frame, inPtrs) || !gatherChannels(frame, outPtrs))
        return -1;
    return run(frame.frames, inPtrs, outPtrs, nullptr);
}

int32_t CEnvEst::processBuffers(uint32_t frames, float* const* inputs, float* const* outputs, SineLanes* sines)
{
    const int32_t gate = admit(frames);
    if (gate <= 0)
        return gate;
    if (!inputs || !outputs)
        return -1;
    return run(frames, inputs, outputs, sines);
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
