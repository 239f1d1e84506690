/*
 * Generates one test signal per channel: sines by a two-term recursion, triangles and squares by
 * two segments that take turns, and white or pink noise from a Park-Miller seed. Setters only
 * write settings and mark channels dirty; applyUpdates turns due settings into oscillator state,
 * and run always calls it before generating, so each block uses the latest settings. prepareBeside
 * and SigGenSineJobs gather the sine channels of two instances, the outgoing and the current one
 * of a crossfade, so that up to four recursions run in the lanes of one SSE register. pairBeside
 * instead hands a two-channel sine pair to a caller's own per-sample loop.
 */
#include "dsp/sig_gen.h"

#include <cmath>
#include <cstdint>

namespace {

// Replaces a zero frequency in halfLengths, is the smallest triangle range updateOsc accepts, and
// is the tolerance in getFrequency.
constexpr float kEpsilon = 1.1920929e-7f; // 2^-23
// The two noise factors multiply the oscillator gain in updateOsc, not the stored setting.
constexpr float kWhiteNoiseFactor = 23.83f;
constexpr float kPinkNoiseFactor = 43.01f;
// nextSeed subtracts this modulus once whenever the folded product exceeds it.
constexpr uint32_t kParkMillerModulus = 0x7FFFFFFFu;

// Segment length in samples from a rounded length, at least 1 (then the
// length used for the slope becomes 1 as well) and at most 2^31 - 1.
int32_t segmentLength(float& rounded)
{
    // The negated test also catches NaN, so a NaN or any length below one sample becomes a
    // one-sample segment.
    if (!(rounded >= 1.0f)) {
        rounded = 1.0f;
        return 1;
    }
    // 2^31 is exact as a float; casting a value at or above it would overflow, so it saturates
    // instead, leaving rounded unchanged for the slope.
    if (rounded >= 2147483648.0f)
        return INT32_MAX;
    return static_cast<int32_t>(rounded);
}

// A segment whose length is zero or negative reloads as one sample, so the segment loops always
// move on.
int32_t reloadLength(int32_t length)
{
    return length > 0 ? length : 1;
}

// up and down are the rounded half-period parts as floats, used for slopes and square levels; nUp
// and nDown are the same lengths as sample counts.
struct HalfLengths {
    float up;
    float down;
    int32_t nUp;
    int32_t nDown;
};

// The half period in samples is sampleRate / (2f), split by duty; for 1000 Hz at 44100 Hz with
// duty 0.5, half = 22.05, up = round(11.025) = 11 and down = round(11.05) = 11.
HalfLengths halfLengths(const SigGenSettings& set, float sampleRate)
{
    float f = set.frequency;
    // A zero frequency would divide by zero; kEpsilon instead gives a huge half period that
    // segmentLength saturates.
    if (f == 0.0f)
        f = kEpsilon;
    const float half = (1.0f / (f + f)) * sampleRate;
    HalfLengths h;
    h.up = std::round(half * set.duty);
    h.down = std::round(half - h.up);
    h.nUp = segmentLength(h.up);
    h.nDown = segmentLength(h.down);
    return h;
}

// Loads the state's recursion, runs it for n samples and stores its last two values back, so the
// next block continues the same wave.
void generateSine(SigGenOscState& s, float* out, uint32_t n)
{
    SineRecursion<float> r = sineOf(s);
    for (uint32_t k = 0; k < n; ++k)
        out[k] = r.next();
    keepSine(r, s);
}

// Segment A ramps value toward segA.end, segment B back toward segB.end, and the sign flips after
// each B, so the second half period mirrors the first below zero. The block is cut at segment
// ends; each switch hands over to the other segment.
void generateTriangle(SigGenOscState& s, float* out, uint32_t frames)
{
    const float gain = s.gain;
    float value = s.value;
    float sign = s.sign;
    int32_t n = static_cast<int32_t>(frames);
    float* p = out;
    while (n > 0) {
        const bool onA = s.segA.active;
        SigGenSegment& seg = onA ? s.segA : s.segB;
        SigGenSegment& other = onA ? s.segB : s.segA;
        int32_t len = seg.remaining < n ? seg.remaining : n;
        // After restartOsc, segment B is active with zero remaining, so the first pass writes
        // nothing, sets value to segB.end, flips sign to -1 and activates A with its fresh count.
        if (len < 0)
            len = 0;
        const float step = seg.step;
        for (int32_t j = 0; j < len; ++j) {
            value = value + step;
            p[j] = (value * sign) * gain;
        }
        seg.remaining -= len;
        if (seg.remaining <= 0) {
            // The segment lands exactly on its end value.
            if (len > 0)
                p[len - 1] = (sign * seg.end) * gain;
            // Resetting value to the end value keeps rounding from building up over many cycles.
            value = seg.end;
            seg.remaining = reloadLength(seg.length);
            if (!onA)
                sign = -sign;
            seg.active = false;
            // A new slope from updateOsc only takes effect when its segment next starts.
            other.step = other.slope;
            other.active = true;
        }
        n -= len;
        p += len;
    }
    s.value = value;
    s.sign = sign;
}

// Two states hold their levels for their counts in turn; as with the triangle, the restart state
// switches straight to square1 on the first pass.
void generateSquare(SigGenOscState& s, float* out, uint32_t frames)
{
    const float gain = s.gain;
    int32_t n = static_cast<int32_t>(frames);
    float* p = out;
    while (n > 0) {
        const bool onFirst = s.square1.active;
        SigGenSquareState& st = onFirst ? s.square1 : s.square2;
        SigGenSquareState& other = onFirst ? s.square2 : s.square1;
        int32_t len = st.remaining < n ? st.remaining : n;
        if (len < 0)
            len = 0;
        const float v = st.value * gain;
        for (int32_t j = 0; j < len; ++j)
            p[j] = v;
        st.remaining -= len;
        if (st.remaining <= 0) {
            st.remaining = reloadLength(st.length);
            st.active = false;
            other.active = true;
        }
        n -= len;
        p += len;
    }
}

// Park-Miller minimal standard step in 32-bit unsigned arithmetic.
inline uint32_t nextSeed(uint32_t s)
{
    // Multiplies the 16-bit halves of the seed by 16807 and folds the bits above bit 30 back in,
    // since 2^31 is 1 modulo 2^31 - 1; a seed of 0 would stay 0, which is why reset seeds with 1.
    const uint32_t hi = (s >> 16) * 16807u;
    const uint32_t lo = (s & 0xFFFFu) * 16807u;
    uint32_t next = lo + ((hi & 0x7FFFu) << 16) + (hi >> 15);
    if (next > kParkMillerModulus)
        next -= kParkMillerModulus;
    return next;
}

// Uniform in (-0.25, 0.25).
inline float whiteSample(uint32_t s)
{
    // Seeds lie in [1, 2^31 - 1]; subtracting 2^30 and multiplying by 2^-30 gives (-1, 1), and the
    // final 0.25 narrows that to the stated range.
    return static_cast<float>(static_cast<int32_t>(s) - (1 << 30)) * 9.31322574615478515625e-10f * 0.25f;
}

void generateWhite(SigGenOscState& s, float* out, uint32_t n)
{
    const float gain = s.gain;
    uint32_t seed = static_cast<uint32_t>(s.seed);
    for (uint32_t k = 0; k < n; ++k) {
        seed = nextSeed(seed);
        out[k] = whiteSample(seed) * gain;
    }
    s.seed = static_cast<int32_t>(seed);
}

// White samples, scaled by a further 0.25, feed six one-pole sections b0 to b5; b6 holds the
// previous sample's term and is updated only after y uses it. All seven values and the seed carry
// over between blocks.
void generatePink(SigGenOscState& s, float* out, uint32_t n)
{
    const float gain = s.gain;
    uint32_t seed = static_cast<uint32_t>(s.seed);
    float b0 = s.pink[0], b1 = s.pink[1], b2 = s.pink[2], b3 = s.pink[3];
    float b4 = s.pink[4], b5 = s.pink[5], b6 = s.pink[6];
    for (uint32_t k = 0; k < n; ++k) {
        seed = nextSeed(seed);
        const float w = whiteSample(seed) * 0.25f;
        b0 = 0.99886f * b0 + w * 0.0555179f;
        b1 = 0.99332f * b1 + w * 0.0750759f;
        b2 = 0.969f * b2 + w * 0.153852f;
        b3 = 0.8665f * b3 + w * 0.3104856f;
        b4 = 0.55f * b4 + w * 0.5329522f;
        b5 = -0.7616f * b5 - w * 0.016898f;
        const float y = b1 + b0 + b2 + b3 + b4 + b5 + b6 + w * 0.5362f;
        b6 = w * 0.115926f;
        out[k] = y * gain;
    }
    s.pink[0] = b0;
    s.pink[1] = b1;
    s.pink[2] = b2;
    s.pink[3] = b3;
    s.pink[4] = b4;
    s.pink[5] = b5;
    s.pink[6] = b6;
    s.seed = static_cast<int32_t>(seed);
}

// Any waveform code without a generator gives silence.
void generateSilence(float* out, uint32_t n)
{
    for (uint32_t k = 0; k < n; ++k)
        out[k] = 0.0f;
}

} // namespace

// Lays out the object, then its channel tables and its per-channel output pointers, settings and
// oscillator states, in this order.
CSigGen* CSigGen::walk(MemWalker& walker, const sigGen_params_t& p)
{
    CSigGen* self = walker.object<CSigGen>();
    walkChannels(walker, self, p.numRanges, p.numChannels);
    walker.take(self, &CSigGen::outPtrs, p.numChannels, 8);
    walker.take(self, &CSigGen::settings, p.numChannels, 4);
    walker.take(self, &CSigGen::osc, p.numChannels, 4);
    return self;
}

CSigGen* CSigGen::walkTop(MemWalker& walker, const sigGen_params_t& p)
{
    return walker.nest<CSigGen>(p);
}

// Every channel gets restart set, so its first update runs restartOsc; the segment end values make
// one triangle half period span 0 to 1.
int32_t CSigGen::reset()
{
    sampleRate = 44100.0f;
    sampleRateInv = 1.0f / 44100.0f;
    for (uint32_t i = 0; i < params.numChannels; ++i) {
        SigGenSettings& set = settings[i];
        set.restart = 1;
        set.frequency = 1000.0f;
        set.duty = 0.5f;
        set.gain = 1.0f;
        set.waveform = Sine;
        SigGenOscState& s = osc[i];
        s.seed = 1;
        s.segA.end = 1.0f;
        s.segB.end = 0.0f;
        s.squareAmplitude = 2.0f;
    }
    resetFlags();
    return 0;
}

int32_t CSigGen::setChannelRanges(const buffer_range_t* ranges, uint32_t count)
{
    if (acceptRanges(ranges, count) != 0)
        return -1;
    ready = true;
    return 0;
}

// The rate is stored whatever rateFromCode returns; channels are marked for update only when the
// code is accepted.
int32_t CSigGen::setSampleRate(uint32_t rateCode)
{
    uint32_t rate = 44100;
    const int32_t status = rateFromCode(rateCode, &rate);
    sampleRate = static_cast<float>(rate);
    sampleRateInv = 1.0f / sampleRate;
    if (status == 0)
        markAllDirty();
    return status;
}

// Clearing dirty keeps the copied state from being recomputed from this instance's settings at the
// next update.
int32_t CSigGen::copyChannelState(uint32_t channel, const CSigGen& from)
{
    uint32_t i = 0;
    uint32_t j = 0;
    if (lookup(channel, &i) != 0 || from.lookup(channel, &j) != 0)
        return -1;
    osc[i] = from.osc[j];
    dirty[i] = 0;
    return 0;
}

// Leaves the second triangle segment and the second square state active with nothing remaining, so
// the next block starts at once on the first ones with fresh counts; the zeroed sine values make
// the next sine update start at phase 0.
void CSigGen::restartOsc(SigGenOscState& s)
{
    s.sign = 1.0f;
    s.value = 0.0f;
    s.segA.active = false;
    s.segB.active = true;
    s.segB.remaining = 0;
    s.square1.active = false;
    s.square2.active = true;
    s.square2.remaining = 0;
    s.sineOlder = 0.0f;
    s.sineNewer = 0.0f;
}

int32_t CSigGen::updateOsc(SigGenOscState& s, const SigGenSettings& set)
{
    s.waveform = set.waveform;
    s.gain = set.gain;
    switch (set.waveform) {
    case Sine: {
        // Continue from the current value and direction: no phase jump.
        const float w = set.frequency * 6.2831855f * sampleRateInv;
        s.sineCoef = 2.0f * std::cos(w);
        float y1 = s.sineNewer;
        // Clamping keeps asin inside its domain.
        if (y1 > 1.0f)
            y1 = 1.0f;
        if (y1 < -1.0f)
            y1 = -1.0f;
        float phi = std::asin(y1);
        if (s.sineOlder > y1)
            phi = 3.1415927f - phi;
        s.sineOlder = y1;
        s.sineNewer = std::sin(phi + w);
        return 0;
    }
    case Triangle: {
        HalfLengths h = halfLengths(set, sampleRate);
        s.segA.length = h.nUp;
        s.segB.length = h.nDown;
        const float range = s.segA.end - s.segB.end;
        // The running segment finishes its count; only the idle one reloads.
        if (!s.segA.active)
            s.segA.remaining = h.nUp;
        else if (!s.segB.active)
            s.segB.remaining = h.nDown;
        // The slope per sample uses the rounded float lengths; with up = 11 and a range of 1,
        // segment A climbs by 1/11 each sample.
        s.segA.slope = range / h.up;
        s.segB.slope = -(range / h.down);
        // A range no larger than kEpsilon is a failure, though the lengths and slopes are already
        // stored.
        return range <= kEpsilon ? -1 : 0;
    }
    case Square: {
        HalfLengths h = halfLengths(set, sampleRate);
        s.square1.length = h.nUp;
        s.square2.length = h.nDown;
        // Zero mean: the two levels are weighted by the other state's length.
        const float high = s.squareAmplitude * h.down / (h.down + h.up);
        s.square1.value = high;
        s.square2.value = -(s.squareAmplitude - high);
        if (!s.square1.active)
            s.square1.remaining = h.nUp;
        else if (!s.square2.active)
            s.square2.remaining = h.nDown;
        return 0;
    }
    case WhiteNoise:
        // s.gain was just set from the setting, so repeated updates do not compound the factor.
        s.gain = s.gain * kWhiteNoiseFactor;
        return 0;
    case PinkNoise:
        s.gain = s.gain * kPinkNoiseFactor;
        return 0;
    default:
        return 0;
    }
}

void CSigGen::generate(SigGenOscState& s, float* out, uint32_t frames)
{
    switch (s.waveform) {
    case Sine:
        generateSine(s, out, frames);
        break;
    case Triangle:
        generateTriangle(s, out, frames);
        break;
    case Square:
        generateSquare(s, out, frames);
        break;
    case WhiteNoise:
        generateWhite(s, out, frames);
        break;
    case PinkNoise:
        generatePink(s, out, frames);
        break;
    default:
        generateSilence(out, frames);
        break;
    }
}

// Only active channels that are due are updated; a restart request is consumed once. The first
// nonzero status is returned, and every later due channel is skipped but still cleared.
int32_t CSigGen::applyUpdates()
{
    const uint32_t count = params.numChannels;
    int32_t status = 0;
    for (uint32_t i = 0; i < count; ++i) {
        if (!active[i] || !due(i))
            continue;
        // After a failure the remaining channels keep their state, but are clean.
        if (status == 0) {
            SigGenSettings& set = settings[i];
            if (set.restart) {
                restartOsc(osc[i]);
                set.restart = 0;
            }
            status = updateOsc(osc[i], set);
        }
        dirty[i] = 0;
    }
    return status;
}

// Greedily pairs channel i with i + 1 when both are active sines writing different buffers; the
// pair's recursions run in one loop with an empty per-sample hook, and every other channel
// generates alone.
void CSigGen::generateAll(uint32_t frames, float* const* outputs)
{
    const uint32_t count = params.numChannels;
    uint32_t i = 0;
    while (i < count) {
        float* out = outputs[i];
        if (!active[i] || !out) {
            ++i;
            continue;
        }
        const uint32_t j = i + 1;
        if (j < count && active[j] && outputs[j] && outputs[j] != out && osc[i].waveform == Sine
            && osc[j].waveform == Sine) {
            sinePair(osc[i], osc[j], out, outputs[j], frames, [](uint32_t) {});
            i += 2;
        } else {
            generate(osc[i], out, frames);
            ++i;
        }
    }
}

// Updates come before generation so this block already follows the newest settings.
int32_t CSigGen::run(uint32_t frames, float* const* outputs)
{
    const int32_t status = applyUpdates();
    generateAll(frames, outputs);
    return status;
}

// Splits this instance's active channels into sine jobs and others, appended after those already
// collected. It returns false when a buffer is already claimed by an earlier channel of either
// instance, or when the shared table is full, so the caller falls back to generating one channel
// after the other.
bool CSigGen::collectJobs(float* const* outputs, SigGenSineJobs& jobs, SigGenOscState** others,
                          float** otherOuts, uint32_t& otherCount)
{
    for (uint32_t i = 0; i < params.numChannels; ++i) {
        if (!active[i] || !outputs[i])
            continue;
        for (uint32_t j = 0; j < jobs.count; ++j)
            if (jobs.outs[j] == outputs[i])
                return false;
        for (uint32_t j = 0; j < otherCount; ++j)
            if (otherOuts[j] == outputs[i])
                return false;
        if (jobs.count + otherCount == SigGenSineJobs::kMaxJobs)
            return false;
        if (osc[i].waveform == Sine) {
            jobs.states[jobs.count] = &osc[i];
            jobs.outs[jobs.count] = outputs[i];
            ++jobs.count;
        } else {
            others[otherCount] = &osc[i];
            otherOuts[otherCount] = outputs[i];
            ++otherCount;
        }
    }
    return true;
}

int32_t CSigGen::prepareBeside(CSigGen& first, float* const* firstOutputs, CSigGen& second,
                               float* const* secondOutputs, uint32_t frames, SigGenSineJobs& jobs)
{
    jobs.count = 0;
    // Outside crossfades the first instance is idle: only the second's
    // channels are left.
    bool firstIdle = true;
    for (uint32_t i = 0; i < first.params.numChannels && firstOutputs; ++i)
        firstIdle = firstIdle && !(first.active[i] && firstOutputs[i]);
    const int32_t firstGate = first.admit(frames);
    const int32_t secondGate = second.admit(frames);
    // Only when the first instance still has outputs and both are admitted are their updates
    // applied now and their channels gathered together.
    const bool together = !firstIdle && firstGate > 0 && secondGate > 0 && firstOutputs && secondOutputs;
    int32_t firstStatus = 0;
    int32_t secondStatus = 0;
    if (together) {
        firstStatus = first.applyUpdates();
        secondStatus = second.applyUpdates();
    } else {
        // Otherwise the first instance finishes on its own; if the second is not admitted or has
        // no outputs, its plain processBuffers result decides the status.
        firstStatus = first.anyActive() ? first.processBuffers(frames, nullptr, firstOutputs)
                                        : first.idleStatus(frames, firstOutputs != nullptr);
        if (secondGate <= 0 || !secondOutputs)
            return firstStatus != 0 ? firstStatus : second.processBuffers(frames, nullptr, secondOutputs);
        secondStatus = second.applyUpdates();
    }
    // A failure of the first instance takes precedence over the second's status.
    const int32_t status = firstStatus != 0 ? firstStatus : secondStatus;

    // The channels that generate; the order in which they do only matters
    // when two write the same buffer, and then they run as one after the other.
    SigGenOscState* others[SigGenSineJobs::kMaxJobs];
    float* otherOuts[SigGenSineJobs::kMaxJobs];
    uint32_t otherCount = 0;
    bool apart = !together || first.collectJobs(firstOutputs, jobs, others, otherOuts, otherCount);
    apart = apart && second.collectJobs(secondOutputs, jobs, others, otherOuts, otherCount);
    if (!apart) {
        // On a buffer collision the jobs are dropped and both instances generate in order, so the
        // later writer's samples stand, as in sequential processing.
        jobs.count = 0;
        if (together)
            first.generateAll(frames, firstOutputs);
        second.generateAll(frames, secondOutputs);
        return status;
    }
    // Non-sine channels are generated here; the sine jobs are left for the caller, to run in lanes
    // or through SigGenSineJobs::generate.
    for (uint32_t j = 0; j < otherCount; ++j)
        generate(*others[j], otherOuts[j], frames);
    return status;
}

// A final group of one cannot be put in lanes, since toLanes needs at least two, so it runs as a
// single recursion; the job list is always empty afterwards.
void SigGenSineJobs::generate(uint32_t frames)
{
    // Independent channels: the recursions overlap, up to four in the lanes
    // of one register.
    for (uint32_t j = 0; j < count; j += SineLanes::kMaxLanes) {
        SigGenSineJobs group;
        for (; group.count < SineLanes::kMaxLanes && j + group.count < count; ++group.count) {
            group.states[group.count] = states[j + group.count];
            group.outs[group.count] = outs[j + group.count];
        }
        SineLanes lanes;
        if (group.toLanes(lanes)) {
            lanes.upTo(frames);
            group.fromLanes(lanes);
        } else {
            generateSine(*group.states[0], group.outs[0], frames);
        }
    }
    count = 0;
}

// Accepts two to four jobs; unused lanes get zero coefficients and gains. Output pointers are set
// only for used lanes, and the lane counter restarts at sample 0.
bool SigGenSineJobs::toLanes(SineLanes& lanes) const
{
    if (count < 2 || count > SineLanes::kMaxLanes)
        return false;
    alignas(16) float coef[4] = {};
    alignas(16) float gain[4] = {};
    alignas(16) float older[4] = {};
    alignas(16) float newer[4] = {};
    for (uint32_t j = 0; j < count; ++j) {
        coef[j] = states[j]->sineCoef;
        gain[j] = states[j]->gain;
        older[j] = states[j]->sineOlder;
        newer[j] = states[j]->sineNewer;
        lanes.out[j] = outs[j];
    }
    lanes.sine = {_mm_load_ps(coef), _mm_load_ps(gain), _mm_load_ps(older), _mm_load_ps(newer)};
    lanes.count = count;
    lanes.next = 0;
    return true;
}

// Only the recursion values are written back; coefficients and gains in the states are unchanged.
void SigGenSineJobs::fromLanes(const SineLanes& lanes)
{
    alignas(16) float older[4];
    alignas(16) float newer[4];
    _mm_store_ps(older, lanes.sine.older);
    _mm_store_ps(newer, lanes.sine.newer);
    for (uint32_t j = 0; j < count; ++j) {
        states[j]->sineOlder = older[j];
        states[j]->sineNewer = newer[j];
    }
    count = 0;
}

int32_t CSigGen::processBeside(CSigGen& first, float* const* firstOutputs, CSigGen& second,
                               float* const* secondOutputs, uint32_t frames)
{
    SigGenSineJobs jobs;
    const int32_t status = prepareBeside(first, firstOutputs, second, secondOutputs, frames, jobs);
    jobs.generate(frames);
    return status;
}

// Returns true only for a two-channel instance whose channels are both active sines on different
// buffers, leaving the caller to run the pair's loop. On false, the block has already been
// processed or has failed, and status holds the result.
bool CSigGen::pairBeside(AudioFrame& frame, int32_t& status, SigGenSinePair& pair)
{
    const int32_t gate = admit(frame.frames);
    if (gate <= 0 || params.numChannels != 2) {
        status = process(frame);
        return false;
    }
    if (!gatherChannels(frame, outPtrs)) {
        status = -1;
        return false;
    }
    status = applyUpdates();
    SigGenOscState& s0 = osc[0];
    SigGenOscState& s1 = osc[1];
    float* const out0 = outPtrs[0];
    float* const out1 = outPtrs[1];
    if (!active[0] || !active[1] || !out0 || !out1 || out0 == out1 || s0.waveform != Sine
        || s1.waveform != Sine) {
        generateAll(frame.frames, outPtrs);
        return false;
    }
    pair = SigGenSinePair{&s0, &s1, out0, out1, frame.frames};
    return true;
}

// A gate of zero or below is returned as it is, without touching any buffer.
int32_t CSigGen::process(AudioFrame& frame)
{
    const int32_t gate = admit(frame.frames);
    if (gate <= 0)
        return gate;
    if (!gatherChannels(frame, outPtrs))
        return -1;
    return run(frame.frames, outPtrs);
}

int32_t CSigGen::processBuffers(uint32_t frames, float* const* /*inputs*/, float* const* outputs)
{
    const int32_t gate = admit(frames);
    if (gate <= 0)
        return gate;
    if (!outputs)
        return -1;
    return run(frames, outputs);
}

// Only channels whose frequency actually changes are marked for update.
int32_t CSigGen::setFrequency(float hz)
{
    for (uint32_t i = 0; i < params.numChannels; ++i) {
        // A NaN on either side counts as a change.
        if (!(settings[i].frequency == hz)) {
            settings[i].frequency = hz;
            dirty[i] = 1;
        }
    }
    return 0;
}

int32_t CSigGen::setChannelFrequency(uint32_t channel, float hz)
{
    uint32_t i = 0;
    if (lookup(channel, &i) != 0)
        return -1;
    if (!(settings[i].frequency == hz)) {
        settings[i].frequency = hz;
        dirty[i] = 1;
    }
    return 0;
}

// Reports the first channel's frequency, and returns -1 when the channels' sum differs from
// channel count times that frequency by kEpsilon or more; two channels at 1000 Hz give a sum of
// 2000 and return 0.
int32_t CSigGen::getFrequency(float* hz) const
{
    if (!hz || params.numChannels == 0)
        return -1;
    const float first = settings[0].frequency;
    *hz = first;
    float sum = 0.0f;
    for (uint32_t i = 0; i < params.numChannels; ++i)
        sum += settings[i].frequency;
    const float expected = static_cast<float>(params.numChannels) * first;
    return std::fabs(sum - expected) < kEpsilon ? 0 : -1;
}

// The level is in tenths of a decibel within ±48 dB, so the gain is 10^(tenths/200); -60 gives
// 10^-0.3, about 0.501.
int32_t CSigGen::setLevel(int32_t tenthsDb)
{
    if (tenthsDb < -480 || tenthsDb > 480)
        return -1;
    const float exponent = static_cast<float>(tenthsDb) * 0.005f;
    const float gain = static_cast<float>(std::pow(10.0, static_cast<double>(exponent)));
    for (uint32_t i = 0; i < params.numChannels; ++i) {
        settings[i].gain = gain;
        dirty[i] = 1;
    }
    return 0;
}

// The duty is stored for every channel before the range check, so a percent above 100 is kept
// while -1 is returned.
int32_t CSigGen::setDuty(uint32_t percent)
{
    const float duty = static_cast<float>(percent) * 0.01f;
    for (uint32_t i = 0; i < params.numChannels; ++i) {
        settings[i].duty = duty;
        dirty[i] = 1;
    }
    return percent > 100 ? -1 : 0;
}

// A waveform change restarts every channel, so the new shape begins from restartOsc's state
// instead of the old wave's.
int32_t CSigGen::setWaveform(int32_t waveform)
{
    for (uint32_t i = 0; i < params.numChannels; ++i) {
        settings[i].waveform = waveform;
        settings[i].restart = 1;
        dirty[i] = 1;
    }
    return 0;
}

// Pairs the setup table with the shared run functions, under which the engine drives this module.
const module_fxns_t sigGenFxns = {&SigGenSetup::table, &korvanRunFxns};
