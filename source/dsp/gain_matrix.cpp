/*
 * Mixes a frame's input channels into its output channels in place, through gain curves that
 * belong to sources. Each source ramps a level, two pair gains and two cross gains toward targets
 * that its setters store. A commit turns them into pending ramps, which latch takes over at the
 * start of the next gainMatrix_process. Each block, computeCurves turns a source's ramps into
 * curves that hold one value per step of kStepSamples samples. The routing table points each
 * output/input pair at one curve of one source. mixOutputs sums the inputs in an order that never
 * overwrites a channel still to be read, and while every source is steady it records its calls so
 * that runPlan can replay them.
 */
#include "dsp/gain_matrix.h"

#include <climits>
#include <cmath>
#include <cstddef>

#include "dsp/module_helpers.h"
#include "dsp/simd_kernels.h"

namespace {

// Curves hold one gain per step of this many samples, so a block has M = blockLength / 8 steps (a
// 64-sample block has 8), and ramp times become steps as fsKHz x ms / 8.
constexpr uint32_t kStepSamples = 8;
constexpr uint32_t kPtr = sizeof(void*);
constexpr uint32_t kBufferAlign = 16;
constexpr uint32_t kDefaultFsKHz = 44;
constexpr int32_t kDefaultRampMs = 100;
constexpr int32_t kMinRampMs = 2;
// Exponential ramps cannot start from or end on 0 in decibels.
constexpr float kExpFloor = 0x1p-30f;
// 2^23: decibel values in the Db setters and getters carry 23 fraction bits, so 8388608 is 1 dB
// and -50331648 is -6 dB.
constexpr float kQ23 = 8388608.0f;

gainMatrix_t* moduleOf(void* handle)
{
    return static_cast<gainMatrix_t*>(handle);
}

const gainMatrix_t* moduleOf(const void* handle)
{
    return static_cast<const gainMatrix_t*>(handle);
}

// Null for a null handle, for source records not yet laid out, or for an index outside
// 0..sources-1; every per-source setter and getter returns -1 then.
gainMatrix_source_t* sourceOf(void* handle, int32_t source)
{
    gainMatrix_t* gm = moduleOf(handle);
    if (!gm || !gm->sourceRecords || source < 0 || static_cast<uint32_t>(source) >= gm->sources)
        return nullptr;
    return &gm->sourceRecords[source];
}

const gainMatrix_source_t* sourceOf(const void* handle, int32_t source)
{
    const gainMatrix_t* gm = moduleOf(handle);
    if (!gm || !gm->sourceRecords || source < 0 || static_cast<uint32_t>(source) >= gm->sources)
        return nullptr;
    return &gm->sourceRecords[source];
}

// Block sizes saturate so that an absurd record fails the engine's size check.
uint32_t blockSize(uint64_t bytes)
{
    return bytes > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(bytes);
}

// Step counts from float arithmetic; NaN or negative gives no ramp.
int32_t toCount(float x)
{
    // Zero, negative and NaN all fail the test and give 0 steps.
    if (!(x > 0.0f))
        return 0;
    // 2147483520 is the largest float below 2^31; values at or above it would overflow the cast,
    // so they saturate.
    if (x >= 2147483520.0f)
        return INT32_MAX;
    return static_cast<int32_t>(x);
}

float q23ToDb(int32_t v)
{
    return static_cast<float>(v) / kQ23;
}

// Gain 0 gives INT32_MIN. A negative or NaN gain gives a NaN decibel value, which fails the q >
// INT32_MIN test and also gives INT32_MIN. For example 0.5 is about -6.02 dB, about -50.5 million
// in Q23.
int32_t gainToQ23(float gain)
{
    if (gain == 0.0f)
        return INT32_MIN;
    const double q = static_cast<double>(gainToDb(gain)) * kQ23;
    if (!(q > static_cast<double>(INT32_MIN)))
        return INT32_MIN;
    if (q >= static_cast<double>(INT32_MAX))
        return INT32_MAX;
    return static_cast<int32_t>(std::lround(q));
}

// Every gain starts at 1 except the level at 0, so a routed source stays silent until its level is
// raised and committed; no ramp is pending and the curves count as steady.
void initSource(gainMatrix_source_t& src)
{
    src = gainMatrix_source_t{};
    for (uint32_t g = 0; g < kGainMatrixGainCount; ++g) {
        const float v = g == kGainMatrixLevel ? 0.0f : 1.0f;
        src.gains[g].to = v;
        src.gains[g].target = v;
        src.gains[g].current = v;
        src.gains[g].from = v;
        src.gains[g].activeMultiplier = 1.0f;
        src.gains[g].pendingMultiplier = 1.0f;
    }
    src.trimTarget = 1.0f;
    src.trimCurrent = 1.0f;
    src.rampTimeMs = kDefaultRampMs;
    src.trimTimeMs = kDefaultRampMs;
    src.steady = 1;
}

void updateApplied(gainMatrix_t* gm)
{
    // Recomputed by the master, output gain and output mask setters, so process always reads the
    // product of all three.
    for (uint32_t o = 0; o < gm->outputs; ++o) {
        gainMatrix_output_t& out = gm->outputRecords[o];
        out.applied = out.gain * out.on * gm->masterGain;
    }
}

// Takes over a commit that no block has seen yet.
void latch(gainMatrix_source_t& src)
{
    for (uint32_t g = 0; g < kGainMatrixGainCount; ++g) {
        gainMatrix_gain_t& gain = src.gains[g];
        // The pending counts, increments and multipliers written by gainMatrix_commit become
        // active together, so a block never runs a new count with an old step.
        src.activeCounts[g] = src.pendingCounts[g];
        gain.activeIncrement = gain.pendingIncrement;
        gain.activeMultiplier = gain.pendingMultiplier;
        // A gain without a ramp sits on its target; restarting it from the
        // clamped exponential start would leave it 2^-30 off a target of 0.
        gain.current = src.activeCounts[g] > 0 ? gain.from : gain.to;
    }
    // Clearing steady makes process either compute the new ramps or, when no count is left, refill
    // the curves with their last values.
    src.latchRequest = 0;
    src.steady = 0;
}

// M steps of the five ramps and the trim, written into curves 1..7.
void computeCurves(gainMatrix_source_t& src, float* const* curve, uint32_t steps)
{
    // The ramp state is copied into locals for the loop and stored back after it, so counts and
    // values carry on into the next block.
    float value[kGainMatrixGainCount];
    float to[kGainMatrixGainCount];
    float inc[kGainMatrixGainCount];
    float mul[kGainMatrixGainCount];
    int32_t count[kGainMatrixGainCount];
    for (uint32_t g = 0; g < kGainMatrixGainCount; ++g) {
        value[g] = src.gains[g].current;
        to[g] = src.gains[g].to;
        inc[g] = src.gains[g].activeIncrement;
        mul[g] = src.gains[g].activeMultiplier;
        count[g] = src.activeCounts[g];
    }
    float trim = src.trimCurrent;
    int32_t trimCount = src.trimCount;

    for (uint32_t k = 0; k < steps; ++k) {
        for (uint32_t g = 0; g < kGainMatrixGainCount; ++g) {
            // A count of n gives n-1 steps of the recursion and a last step that lands exactly on
            // to, so rounding never leaves a gain off its target. Linear ramps have mul 1 and
            // exponential ones inc 0. For example, 0 to 1 with count 4 and inc 0.25 gives 0.25,
            // 0.5, 0.75, then exactly 1.
            if (count[g] > 0) {
                if (--count[g] > 0) {
                    value[g] = (value[g] + inc[g]) * mul[g];
                } else {
                    value[g] = to[g];
                    if (g == kGainMatrixLevel)
                        src.levelDone = 1;
                }
            }
        }
        // The trim is always linear and ends exactly on trimTarget, in the same way as the gains.
        if (trimCount > 0) {
            if (--trimCount > 0)
                trim += src.trimIncrement;
            else
                trim = src.trimTarget;
        }
        // Curve 0 is never written here and keeps the zeros it got in init, so a route on curve 0
        // silences its input. Curve 1 is level x trim, curves 2 and 3 multiply that by a pair
        // gain, and curves 4..7 multiply each pair gain by each cross gain.
        const float base = value[kGainMatrixLevel] * trim;
        const float pairA = base * value[kGainMatrixPairA];
        const float pairB = base * value[kGainMatrixPairB];
        curve[1][k] = base;
        curve[2][k] = pairA;
        curve[3][k] = pairB;
        curve[4][k] = pairA * value[kGainMatrixCrossA];
        curve[5][k] = pairB * value[kGainMatrixCrossA];
        curve[6][k] = pairA * value[kGainMatrixCrossB];
        curve[7][k] = pairB * value[kGainMatrixCrossB];
    }

    for (uint32_t g = 0; g < kGainMatrixGainCount; ++g) {
        src.gains[g].current = value[g];
        src.activeCounts[g] = count[g];
    }
    src.trimCurrent = trim;
    src.trimCount = trimCount;
}

// True while any gain or the trim has steps left; each count stops at 0.
bool ramping(const gainMatrix_source_t& src)
{
    for (uint32_t g = 0; g < kGainMatrixGainCount; ++g)
        if (src.activeCounts[g] != 0)
            return true;
    return src.trimCount != 0;
}

// The output summed in place p: the outputs that are no input, then the others.
uint32_t outputAt(const gainMatrix_t* gm, uint32_t p)
{
    // Example: with 2 inputs and 5 outputs, others is 3, so places 0, 1 and 2 give outputs 2, 3
    // and 4, and places 3 and 4 give outputs 0 and 1. With no more outputs than inputs, place p is
    // output p.
    const uint32_t others = gm->outputs > gm->inputs ? gm->outputs - gm->inputs : 0;
    return p < others ? gm->inputs + p : p - others;
}

// Whether output o (below the inputs) can be summed straight into its
// channel, which is also input o: no later output reads that input this block,
// and o adds no other input before it (which would overwrite it unread).
bool summedInPlace(const gainMatrix_t* gm, uint32_t o)
{
    // Outputs that are inputs come last, in their order.
    for (uint32_t later = o + 1; later < gm->outputs && later < gm->inputs; ++later)
        if (gm->outputActive[later] && gm->routing[later][o][0] != 0.0f)
            return false;
    // The sum of output o starts with its first routed input written into channel o. An input
    // below o routed here would make that write happen before input o is read.
    for (uint32_t i = 0; i < o; ++i)
        if (gm->routing[o][i][0] != 0.0f)
            return false;
    return true;
}

// Copies the accumulator into the output channel and skips the multiply when the applied gain is
// exactly 1.
void scale(float* __restrict out, const float* __restrict acc, float applied, uint32_t n)
{
    if (applied == 1.0f) {
        for (uint32_t t = 0; t < n; ++t)
            out[t] = acc[t];
        return;
    }
    for (uint32_t t = 0; t < n; ++t)
        out[t] = acc[t] * applied;
}

void scaleInPlace(float* out, float applied, uint32_t n)
{
    if (applied == 1.0f)
        return;
    for (uint32_t t = 0; t < n; ++t)
        out[t] = out[t] * applied;
}

void zero(float* x, uint32_t n)
{
    for (uint32_t t = 0; t < n; ++t)
        x[t] = 0.0f;
}

// OR-ed into the kind byte of an output's final recorded call; runPlan scales a direct output only
// after that call.
constexpr uint8_t kCallLast = 0x80; // the output's last call

// Appends a call to the plan being recorded; false once it no longer fits.
bool record(gainMatrix_t* gm, uint32_t o, uint32_t first, uint32_t second, uint8_t kind)
{
    // Once this returns false, the && in mixOutputs stops every later record call for this pass.
    if (gm->planCount == kGainMatrixPlanSize)
        return false;
    gm->plan[gm->planCount++] = gainMatrix_call_t{static_cast<uint8_t>(o), static_cast<uint8_t>(first),
                                                  static_cast<uint8_t>(second), kind};
    return true;
}

// An output that is no input is summed in its own channel, and so is one
// whose channel's input no later output reads and which it adds first; the
// others go through their accumulator and are written once every input has
// been read. The outputs that are no input go first, so that fewer inputs
// are still to be read when the others are summed. With every source steady
// the calls are recorded, to be run as they are while that lasts.
void mixOutputs(gainMatrix_t* gm, float* const* channels, uint32_t n, bool steady)
{
    const uint32_t M = gm->steps;
    const SimdKernels& kernels = simdKernels();
    // Recording needs steady curves, because the plan freezes which inputs have g[0] != 0. It also
    // needs outputs that fit the 64-bit masks, and input indices below kGainMatrixNoInput, so that
    // no input is taken for the marker.
    bool recording = steady && gm->outputs <= 64 && gm->inputs < kGainMatrixNoInput;
    gm->planValid = 0;
    gm->planCount = 0;
    gm->planDirect = 0;
    uint64_t accumulated = 0; // outputs below 64 summed in their accumulator
    for (uint32_t p = 0; p < gm->outputs; ++p) {
        const uint32_t o = outputAt(gm, p);
        if (!gm->outputActive[o])
            continue;
        // Outputs numbered at or above the inputs are not input channels, so summing into them
        // never overwrites an input.
        const bool direct = o >= gm->inputs || summedInPlace(gm, o);
        // Only outputs below 64 get a mask bit; the others are found again with summedInPlace
        // after the loop.
        if (o < 64)
            (direct ? gm->planDirect : accumulated) |= uint64_t{1} << o;
        float* sum = direct ? channels[o] : gm->accumulators[o];
        float* const* routes = gm->routing[o];
        // The first two inputs are summed in one pass.
        const float* firstGains = nullptr;
        uint32_t first = 0;
        bool started = false;
        for (uint32_t i = 0; i < gm->inputs; ++i) {
            const float* g = routes[i];
            // A curve starting the block at 0 silences this input for the block.
            if (g[0] == 0.0f)
                continue;
            // The first routed input is held back until a second one appears, so the two share one
            // kernel pass, and each later input is added with mixSteps. For example, routed inputs
            // 1, 3 and 4 give mixStepsFirstPair(1, 3), then mixSteps(4).
            if (started) {
                kernels.mixSteps(sum, channels[i], g, M);
                recording = recording && record(gm, o, i, kGainMatrixNoInput, kGainMatrixCallAdd);
            } else if (firstGains) {
                kernels.mixStepsFirstPair(sum, channels[first], firstGains, channels[i], g, M);
                recording = recording && record(gm, o, first, i, kGainMatrixCallFirst);
                started = true;
            } else {
                first = i;
                firstGains = g;
            }
        }
        // With one routed input the sum is that input times its curve. With none the sum is
        // cleared, so an active output whose curves all start the block at 0 comes out silent.
        if (!started) {
            if (firstGains) {
                kernels.mixStepsFirst(sum, channels[first], firstGains, M);
                recording = recording && record(gm, o, first, kGainMatrixNoInput, kGainMatrixCallFirst);
            } else {
                zero(sum, n);
                recording = recording && record(gm, o, 0, kGainMatrixNoInput, kGainMatrixCallZero);
            }
        }
        if (recording)
            gm->plan[gm->planCount - 1].kind |= kCallLast;
        // A direct output's channel already holds its final sum, so the output gain is applied
        // there now.
        if (direct)
            scaleInPlace(sum, gm->outputRecords[o].applied, n);
    }
    // Accumulated outputs are copied out only after every output has read the inputs. Above 64
    // there are no mask bits, so the same condition is worked out again, which gives the same
    // answer because routing and curves do not change during the call.
    for (uint32_t o = 0; o < gm->outputs && o < gm->inputs; ++o)
        if (o < 64 ? ((accumulated >> o) & 1u) != 0 : gm->outputActive[o] && !summedInPlace(gm, o))
            scale(channels[o], gm->accumulators[o], gm->outputRecords[o].applied, n);
    gm->planAccumulated = accumulated;
    // The plan counts only if every call made it into the table.
    gm->planValid = recording ? 1 : 0;
}

// mixOutputs' calls as recorded.
void runPlan(gainMatrix_t* gm, float* const* channels, uint32_t n)
{
    const uint32_t M = gm->steps;
    const SimdKernels& kernels = simdKernels();
    for (uint32_t c = 0; c < gm->planCount; ++c) {
        const gainMatrix_call_t& call = gm->plan[c];
        const uint32_t o = call.output;
        // The masks from the recording pass send each call to the same sum buffer, so the replay
        // writes in the same places and in the same order.
        const bool direct = ((gm->planDirect >> o) & 1u) != 0;
        float* sum = direct ? channels[o] : gm->accumulators[o];
        float* const* routes = gm->routing[o];
        switch (call.kind & ~kCallLast) {
        case kGainMatrixCallFirst:
            if (call.second == kGainMatrixNoInput)
                kernels.mixStepsFirst(sum, channels[call.first], routes[call.first], M);
            else
                kernels.mixStepsFirstPair(sum, channels[call.first], routes[call.first], channels[call.second],
                                          routes[call.second], M);
            break;
        case kGainMatrixCallAdd:
            kernels.mixSteps(sum, channels[call.first], routes[call.first], M);
            break;
        default:
            zero(sum, n);
            break;
        }
        if ((call.kind & kCallLast) != 0 && direct)
            scaleInPlace(sum, gm->outputRecords[o].applied, n);
    }
    // Recording allowed at most 64 outputs, so the accumulated mask covers each one; as in
    // mixOutputs, they are copied out last.
    for (uint32_t o = 0; o < gm->outputs && o < 64; ++o)
        if (((gm->planAccumulated >> o) & 1u) != 0)
            scale(channels[o], gm->accumulators[o], gm->outputRecords[o].applied, n);
}

} // namespace

float dbToGain(float db)
{
    // 0.1660964 is log2(10)/20, so this computes 10^(db/20): 6.0206 dB gives 2 and -6.0206 dB
    // gives 0.5.
    return std::exp2(db * 0.1660964f);
}

float gainToDb(float gain)
{
    return 20.0f * std::log10(gain);
}

int32_t gainMatrix_numAlloc()
{
    return static_cast<int32_t>(kGainMatrixBlockCount);
}

int32_t gainMatrix_alloc(const void* config, mem_rec_t* records)
{
    if (!config || !records)
        return -1;
    const auto* cfg = static_cast<const gainMatrix_config_t*>(config);
    const uint64_t S = cfg->sources;
    const uint64_t I = cfg->inputs;
    const uint64_t O = cfg->outputs;
    const uint64_t N = cfg->blockLength;
    // Steps per block, truncated; for example N = 256 gives M = 32.
    const uint64_t M = N / kStepSamples;
    // Each size counts its pointer tables plus the arrays they point into, and kBufferAlign leaves
    // room to align the first buffer. For example, with O = 2 and I = 2 on a 64-bit build, the
    // routing block is (2 + 4) x 8 + 4 = 52 bytes.
    const uint64_t sizes[kGainMatrixBlockCount] = {
        sizeof(gainMatrix_t),
        (O + O * I) * kPtr + 4,
        S * sizeof(gainMatrix_source_t),
        O * sizeof(gainMatrix_output_t),
        I * kPtr,
        O * kPtr,
        (S + S * kGainMatrixCurveCount) * kPtr + S * kGainMatrixCurveCount * M * sizeof(float)
            + kBufferAlign,
        O * kPtr + O * N * sizeof(float) + kBufferAlign,
        O * sizeof(int32_t),
    };
    for (uint32_t r = 0; r < kGainMatrixBlockCount; ++r) {
        records[r].size = blockSize(sizes[r]);
        // The last block holds only int32 flags and needs 4-byte alignment; every other block
        // holds pointers and gets 8.
        records[r].alignment = r == kGainMatrixBlockCount - 1 ? 4 : 8;
        records[r].space = kModuleMemSpace;
    }
    return static_cast<int32_t>(kGainMatrixBlockCount);
}

int32_t gainMatrix_init(void* handle, mem_rec_t* records, const void* config)
{
    if (!handle || !records || !config)
        return -1;
    // Every block is needed, so one missing base refuses the init before anything is written.
    for (uint32_t r = 0; r < kGainMatrixBlockCount; ++r)
        if (!records[r].base)
            return -1;
    const auto* cfg = static_cast<const gainMatrix_config_t*>(config);
    auto* gm = static_cast<gainMatrix_t*>(records[0].base);
    *gm = gainMatrix_t{};
    gm->sources = cfg->sources;
    gm->inputs = cfg->inputs;
    gm->outputs = cfg->outputs;
    gm->blockLength = cfg->blockLength;
    gm->steps = cfg->blockLength / kStepSamples;
    // Ramp lengths use 44 kHz until setSampleRate reports the real rate.
    gm->fsKHz = kDefaultFsKHz;
    gm->masterGain = 1.0f;
    gm->notify = nullptr;
    gm->notifyUser = nullptr;

    const uint32_t S = gm->sources;
    const uint32_t I = gm->inputs;
    const uint32_t O = gm->outputs;
    const uint32_t M = gm->steps;
    const uint32_t N = gm->blockLength;

    // Routing: O row pointers, then the O x I entries.
    gm->routing = static_cast<float***>(records[1].base);
    float** entries = reinterpret_cast<float**>(gm->routing + O);
    for (uint32_t o = 0; o < O; ++o)
        gm->routing[o] = entries + static_cast<size_t>(o) * I;

    gm->sourceRecords = static_cast<gainMatrix_source_t*>(records[2].base);
    gm->outputRecords = static_cast<gainMatrix_output_t*>(records[3].base);

    // Curves: S pointers to rows of 8 curve pointers, then the buffers.
    gm->curves = static_cast<float***>(records[6].base);
    float** curvePtrs = reinterpret_cast<float**>(gm->curves + S);
    layoutChannelBuffers(curvePtrs, S * kGainMatrixCurveCount, M, kBufferAlign);
    for (uint32_t s = 0; s < S; ++s)
        gm->curves[s] = curvePtrs + static_cast<size_t>(s) * kGainMatrixCurveCount;

    gm->accumulators = static_cast<float**>(records[7].base);
    layoutChannelBuffers(gm->accumulators, O, N, kBufferAlign);
    gm->outputActive = static_cast<int32_t*>(records[8].base);

    for (uint32_t o = 0; o < O; ++o) {
        gm->outputActive[o] = 0;
        gm->outputRecords[o] = {1.0f, 1.0f, 1.0f};
        for (uint32_t t = 0; t < N; ++t)
            gm->accumulators[o][t] = 0.0f;
    }
    for (uint32_t s = 0; s < S; ++s) {
        initSource(gm->sourceRecords[s]);
        for (uint32_t c = 0; c < kGainMatrixCurveCount; ++c)
            for (uint32_t k = 0; k < M; ++k)
                gm->curves[s][c][k] = 0.0f;
    }
    // Every route starts on source 0's curve 0, which stays zero, and outputActive stays 0 for
    // every output until setRouting. With no sources the entries are null.
    for (uint32_t o = 0; o < O; ++o)
        for (uint32_t i = 0; i < I; ++i)
            gm->routing[o][i] = S > 0 ? gm->curves[0][0] : nullptr;
    updateApplied(gm);
    gm->enabled = 1;
    return 0;
}

int32_t gainMatrix_process(void* handle, AudioFrame* frame)
{
    gainMatrix_t* gm = moduleOf(handle);
    if (!gm || !frame || !frame->channels)
        return -1;
    if (!gm->enabled)
        return 0;
    const uint32_t n = frame->frames;
    // Mixing runs on the configured length, so any other count is refused.
    if (n % kStepSamples != 0 || n != gm->blockLength)
        return -1;
    // Outputs at or above the inputs are separate channels, so the frame must hold both counts.
    if (frame->channelCount < gm->inputs || frame->channelCount < gm->outputs)
        return -1;
    const uint32_t M = gm->steps;

    bool allSteady = true;
    for (uint32_t s = 0; s < gm->sources; ++s) {
        gainMatrix_source_t& src = gm->sourceRecords[s];
        float* const* curve = gm->curves[s];
        // A commit made since the last block takes effect here, before its ramps are computed.
        if (src.latchRequest)
            latch(src);
        if (!ramping(src)) {
            // A source whose ramps ended in the last block has each curve filled with the value it
            // ended on, so later blocks see flat curves. The curves changed, so this block's mix
            // records the plan again.
            if (!src.steady) {
                if (M > 0) {
                    for (uint32_t c = 1; c < kGainMatrixCurveCount; ++c) {
                        const float last = curve[c][M - 1];
                        for (uint32_t k = 0; k < M; ++k)
                            curve[c][k] = last;
                    }
                }
                src.steady = 1;
                // Curves touched this block: the calls are worked out anew.
                allSteady = false;
            }
            continue;
        }
        allSteady = false;
        // latch and setTrim clear steady, and they are how every ramp starts, so this computes the
        // next M values of a running ramp.
        if (!src.steady)
            computeCurves(src, curve, M);
    }
    // Replay only when no curve changed this block and the last recorded pass was complete;
    // otherwise mixOutputs mixes and, if every source is steady, records a new plan.
    if (allSteady && gm->planValid)
        runPlan(gm, frame->channels, n);
    else
        mixOutputs(gm, frame->channels, n, allSteady);

    // Notifications come after the mix and pass the level the ramp ended on. A setLevel that
    // matched the current level also lands here without any ramp.
    for (uint32_t s = 0; s < gm->sources; ++s) {
        gainMatrix_source_t& src = gm->sourceRecords[s];
        if (!src.levelDone)
            continue;
        src.levelDone = 0;
        if (gm->notify)
            gm->notify(s, src.gains[kGainMatrixLevel].to, gm->notifyUser);
    }
    return 0;
}

int32_t gainMatrix_reset(void* handle)
{
    gainMatrix_t* gm = moduleOf(handle);
    if (!gm)
        return -1;
    // Only re-enables the mixer; gains, ramps, routing and the plan keep their state.
    gm->enabled = 1;
    return 0;
}

int32_t gainMatrix_setChannelRanges(void* handle, const buffer_range_t*, uint32_t)
{
    // Ranges are not used; the channel count is checked on each block instead.
    return handle ? 0 : -1;
}

int32_t gainMatrix_setSampleRate(void* handle, uint32_t rateCode)
{
    gainMatrix_t* gm = moduleOf(handle);
    if (!gm)
        return -1;
    uint32_t rate = 0;
    const int32_t status = rateFromCode(rateCode, &rate);
    // Whole kilohertz, truncated, so 44100 gives 44 and 48000 gives 48. The value feeds only the
    // ramp lengths of later commits and trims, not ramps already running.
    gm->fsKHz = rate / 1000;
    return status;
}

int32_t gainMatrix_setEnabled(void* handle, int32_t flag)
{
    gainMatrix_t* gm = moduleOf(handle);
    if (!gm || (flag != 0 && flag != 1))
        return -1;
    // 0 makes process return at once and leave every channel as it came in.
    gm->enabled = flag;
    return 0;
}

int32_t gainMatrix_setRouting(void* handle, const uint8_t* sourceTable, const uint8_t* curveTable)
{
    gainMatrix_t* gm = moduleOf(handle);
    if (!gm || !sourceTable || !curveTable)
        return -1;
    int32_t status = 0;
    // Routing decides which calls are made, so a recorded plan no longer applies.
    gm->planValid = 0;
    const uint32_t O = gm->outputs;
    for (uint32_t o = 0; o < O; ++o) {
        uint32_t curveSum = 0;
        for (uint32_t i = 0; i < gm->inputs; ++i) {
            // Both tables are input-major: entry i x outputs + o gives the source and curve for
            // input i into output o. An out-of-range entry keeps its previous route and makes the
            // result -1, while the other entries still apply.
            const uint32_t s = sourceTable[static_cast<size_t>(i) * O + o];
            const uint32_t c = curveTable[static_cast<size_t>(i) * O + o];
            if (s < gm->sources && c < kGainMatrixCurveCount) {
                gm->routing[o][i] = gm->curves[s][c];
                curveSum += c;
            } else {
                status = -1;
            }
        }
        // The output is active when any valid entry uses a curve other than 0.
        gm->outputActive[o] = curveSum != 0 ? 1 : 0;
    }
    return status;
}

int32_t gainMatrix_setLevel(void* handle, int32_t source, float value)
{
    gainMatrix_source_t* src = sourceOf(handle, source);
    if (!src)
        return -1;
    gainMatrix_gain_t& level = src->gains[kGainMatrixLevel];
    // Targets only take effect through gainMatrix_commit.
    level.target = value;
    // When the level already sits where it is asked to be, no ramp is needed, so the notify is
    // raised at the next block straight away.
    if (value == level.current) {
        src->levelDone = 1;
        level.to = value;
    }
    return 0;
}

int32_t gainMatrix_setPairGains(void* handle, int32_t source, float a, float b)
{
    gainMatrix_source_t* src = sourceOf(handle, source);
    if (!src)
        return -1;
    src->gains[kGainMatrixPairA].target = a;
    src->gains[kGainMatrixPairB].target = b;
    return 0;
}

int32_t gainMatrix_setCrossGains(void* handle, int32_t source, float a, float b)
{
    gainMatrix_source_t* src = sourceOf(handle, source);
    if (!src)
        return -1;
    src->gains[kGainMatrixCrossA].target = a;
    src->gains[kGainMatrixCrossB].target = b;
    return 0;
}

int32_t gainMatrix_setRampTime(void* handle, int32_t source, int32_t ms)
{
    gainMatrix_source_t* src = sourceOf(handle, source);
    if (!src)
        return -1;
    // Read by the next commit, which raises anything below 2 ms to 2 ms.
    src->rampTimeMs = ms;
    return 0;
}

int32_t gainMatrix_setRampLaw(void* handle, int32_t source, int32_t shape, int32_t timingMode,
                              int32_t rate)
{
    gainMatrix_source_t* src = sourceOf(handle, source);
    if (!src)
        return -1;
    // Shape 0 is linear and 1 exponential; timing mode 1, a fixed rate instead of a fixed time, is
    // accepted only with the exponential shape.
    if ((shape != 0 && shape != 1) || (timingMode != 0 && timingMode != 1))
        return -1;
    if (timingMode == 1) {
        if (shape != 1 || rate < 1 || rate > 100)
            return -1;
        // Rates 1..100 become 0.1..10, the rampRate that commit uses to work out steps per
        // decibel.
        src->rampRate = static_cast<float>(rate) * 0.1f;
    }
    src->shape = shape;
    src->timingMode = timingMode;
    return 0;
}

int32_t gainMatrix_commit(void* handle, int32_t source)
{
    gainMatrix_source_t* src = sourceOf(handle, source);
    if (!src)
        return -1;
    const gainMatrix_t* gm = moduleOf(handle);
    if (src->rampTimeMs < kMinRampMs)
        src->rampTimeMs = kMinRampMs;

    float d[kGainMatrixGainCount];
    // Each gain ramps from where it stands now, even in the middle of a ramp, toward its latest
    // target.
    for (uint32_t g = 0; g < kGainMatrixGainCount; ++g) {
        gainMatrix_gain_t& gain = src->gains[g];
        d[g] = gain.target - gain.current;
        gain.to = gain.target;
        gain.from = gain.current;
    }

    uint32_t steps = 0;
    // Fixed time gives steps = fsKHz x ms / 8; for example 48 kHz and 100 ms give 600 steps (4800
    // samples). A gain with no difference gets count 0 and sits on its target after latch.
    if (src->timingMode == 0) {
        const uint64_t s64 =
            static_cast<uint64_t>(gm->fsKHz) * static_cast<uint64_t>(src->rampTimeMs) / kStepSamples;
        steps = s64 > INT32_MAX ? INT32_MAX : static_cast<uint32_t>(s64);
        // A NaN difference counts as a change.
        for (uint32_t g = 0; g < kGainMatrixGainCount; ++g)
            src->pendingCounts[g] = d[g] != 0.0f ? static_cast<int32_t>(steps) : 0;
    }

    // Each step adds d / steps; for example 0 to 1 over 600 steps adds about 0.001667 per step.
    if (src->shape == 0) {
        const float inv = 1.0f / static_cast<float>(steps);
        for (uint32_t g = 0; g < kGainMatrixGainCount; ++g) {
            src->gains[g].pendingMultiplier = 1.0f;
            src->gains[g].pendingIncrement = d[g] * inv;
        }
    } else {
        for (uint32_t g = 0; g < kGainMatrixGainCount; ++g) {
            gainMatrix_gain_t& gain = src->gains[g];
            gain.pendingIncrement = 0.0f;
            // Decibels of 0 are infinite, so both ends are clamped to 2^-30 (about -180.6 dB). The
            // last step still snaps to the unclamped to.
            const float to = gain.to < kExpFloor ? kExpFloor : gain.to;
            gain.from = gain.current < kExpFloor ? kExpFloor : gain.current;
            float D = gainToDb(to) - gainToDb(gain.from);
            if (src->timingMode == 0) {
                // Each step multiplies by D / steps decibels; for example 0.5 to 1 is about 6.02
                // dB, which over 600 steps is about 0.01 dB per step.
                gain.pendingMultiplier = dbToGain(D * (1.0f / static_cast<float>(steps)));
            } else {
                // L is steps per decibel and K the factor of one step of 1/L dB. For example fsKHz
                // 48, blockLength 64 and rampRate 1 give L = 6, so a 12 dB rise takes 72 steps,
                // each multiplying by K.
                const float L = static_cast<float>(gm->fsKHz * kStepSamples)
                                / (static_cast<float>(gm->blockLength) * src->rampRate);
                const float K = dbToGain(1.0f / L);
                if (D > 0.0f) {
                    gain.pendingMultiplier = K;
                } else {
                    gain.pendingMultiplier = 1.0f / K;
                    D = -D;
                }
                src->pendingCounts[g] = toCount(L * D);
            }
        }
    }
    // Latched at the next block. A second commit before then overwrites the pending values, so
    // only the latest one runs.
    src->latchRequest = 1;
    return 0;
}

int32_t gainMatrix_setTrim(void* handle, int32_t source, float target, int32_t ms)
{
    gainMatrix_source_t* src = sourceOf(handle, source);
    if (!src)
        return -1;
    const gainMatrix_t* gm = moduleOf(handle);
    src->trimTarget = target;
    // The trim starts at once, with no latch. Its count is ms x fsKHz / 8, so 100 ms at 48 kHz
    // gives 600 steps, each adding a 600th of the distance from the current trim.
    src->trimTimeMs = ms < kMinRampMs ? kMinRampMs : ms;
    const uint64_t count =
        static_cast<uint64_t>(src->trimTimeMs) * static_cast<uint64_t>(gm->fsKHz) / kStepSamples;
    src->trimCount = count > INT32_MAX ? INT32_MAX : static_cast<int32_t>(count);
    src->trimIncrement = (target - src->trimCurrent) / static_cast<float>(src->trimCount);
    src->steady = 0;
    return 0;
}

int32_t gainMatrix_setMasterGain(void* handle, float value)
{
    gainMatrix_t* gm = moduleOf(handle);
    if (!gm)
        return -1;
    gm->masterGain = value;
    updateApplied(gm);
    return 0;
}

int32_t gainMatrix_setOutputGains(void* handle, const float* values)
{
    gainMatrix_t* gm = moduleOf(handle);
    if (!gm || !values)
        return -1;
    // values must hold one gain per output.
    for (uint32_t o = 0; o < gm->outputs; ++o)
        gm->outputRecords[o].gain = values[o];
    updateApplied(gm);
    return 0;
}

int32_t gainMatrix_setOutputMask(void* handle, uint32_t bits)
{
    gainMatrix_t* gm = moduleOf(handle);
    if (!gm)
        return -1;
    for (uint32_t o = 0; o < gm->outputs; ++o)
        gm->outputRecords[o].on = (o < 32 && ((bits >> o) & 1u)) ? 1.0f : 0.0f;
    updateApplied(gm);
    return 0;
}

int32_t gainMatrix_setNotify(void* handle, gainMatrix_notify_t notify, void* user)
{
    gainMatrix_t* gm = moduleOf(handle);
    if (!gm)
        return -1;
    gm->notify = notify;
    gm->notifyUser = user;
    return 0;
}

int32_t gainMatrix_setLevelDb(void* handle, int32_t source, int32_t v, int32_t ms, int32_t mute)
{
    gainMatrix_source_t* src = sourceOf(handle, source);
    if (!src)
        return -1;
    // The ramp time, the Q23 decibel level (or 0 when muted) and the commit all apply in one call.
    src->rampTimeMs = ms;
    const float level = mute ? 0.0f : dbToGain(q23ToDb(v));
    gainMatrix_setLevel(handle, source, level);
    return gainMatrix_commit(handle, source);
}

int32_t gainMatrix_setPairBalance(void* handle, int32_t source, int32_t v, int32_t mute)
{
    gainMatrix_source_t* src = sourceOf(handle, source);
    if (!src)
        return -1;
    src->rampTimeMs = kDefaultRampMs;
    // A negative v attenuates gain B by |v| dB and leaves A at 1. Zero or positive v attenuates A.
    // Mute sets the attenuated side to 0, which is A when v is 0. The ramp time is reset to 100
    // ms.
    if (v < 0)
        gainMatrix_setPairGains(handle, source, 1.0f, mute ? 0.0f : dbToGain(q23ToDb(v)));
    else
        gainMatrix_setPairGains(handle, source, mute ? 0.0f : dbToGain(-q23ToDb(v)), 1.0f);
    return gainMatrix_commit(handle, source);
}

int32_t gainMatrix_setCrossBalance(void* handle, int32_t source, int32_t v, int32_t mute)
{
    gainMatrix_source_t* src = sourceOf(handle, source);
    if (!src)
        return -1;
    // The reverse of the pair law: zero or negative v attenuates cross A, and positive v
    // attenuates cross B, so with mute and v of 0 cross A goes to 0.
    if (v <= 0)
        gainMatrix_setCrossGains(handle, source, mute ? 0.0f : dbToGain(q23ToDb(v)), 1.0f);
    else
        gainMatrix_setCrossGains(handle, source, 1.0f, mute ? 0.0f : dbToGain(-q23ToDb(v)));
    src->rampTimeMs = kDefaultRampMs;
    return gainMatrix_commit(handle, source);
}

int32_t gainMatrix_setTrimDb(void* handle, int32_t source, int32_t v, int32_t ms)
{
    // The trim starts in setTrim, and the commit also starts ramps for any gain whose target
    // differs from its current value.
    if (gainMatrix_setTrim(handle, source, dbToGain(q23ToDb(v)), ms) != 0)
        return -1;
    return gainMatrix_commit(handle, source);
}

// The getters report the requested targets, not where a running ramp currently stands.
int32_t gainMatrix_getLevel(const void* handle, int32_t source, float* value)
{
    const gainMatrix_source_t* src = sourceOf(handle, source);
    if (!src || !value)
        return -1;
    *value = src->gains[kGainMatrixLevel].target;
    return 0;
}

int32_t gainMatrix_getPairGains(const void* handle, int32_t source, float* a, float* b)
{
    const gainMatrix_source_t* src = sourceOf(handle, source);
    if (!src || !a || !b)
        return -1;
    *a = src->gains[kGainMatrixPairA].target;
    *b = src->gains[kGainMatrixPairB].target;
    return 0;
}

int32_t gainMatrix_getCrossGains(const void* handle, int32_t source, float* a, float* b)
{
    const gainMatrix_source_t* src = sourceOf(handle, source);
    if (!src || !a || !b)
        return -1;
    *a = src->gains[kGainMatrixCrossA].target;
    *b = src->gains[kGainMatrixCrossB].target;
    return 0;
}

int32_t gainMatrix_getTrim(const void* handle, int32_t source, float* value)
{
    const gainMatrix_source_t* src = sourceOf(handle, source);
    if (!src || !value)
        return -1;
    *value = src->trimTarget;
    return 0;
}

// Reported in Q23 decibels, with INT32_MIN for a target of 0.
int32_t gainMatrix_getLevelDb(const void* handle, int32_t source, int32_t* v)
{
    const gainMatrix_source_t* src = sourceOf(handle, source);
    if (!src || !v)
        return -1;
    *v = gainToQ23(src->gains[kGainMatrixLevel].target);
    return 0;
}

int32_t gainMatrix_getPairGainsDb(const void* handle, int32_t source, int32_t* a, int32_t* b)
{
    const gainMatrix_source_t* src = sourceOf(handle, source);
    if (!src || !a || !b)
        return -1;
    *a = gainToQ23(src->gains[kGainMatrixPairA].target);
    *b = gainToQ23(src->gains[kGainMatrixPairB].target);
    return 0;
}

int32_t gainMatrix_getCrossGainsDb(const void* handle, int32_t source, int32_t* a, int32_t* b)
{
    const gainMatrix_source_t* src = sourceOf(handle, source);
    if (!src || !a || !b)
        return -1;
    *a = gainToQ23(src->gains[kGainMatrixCrossA].target);
    *b = gainToQ23(src->gains[kGainMatrixCrossB].target);
    return 0;
}

namespace {

// Entry points the engine calls: numAlloc and alloc to size the memory, init to lay it out, then
// the run functions each block.
const module_setup_fxns_t kGainMatrixSetup = {
    gainMatrix_numAlloc,
    gainMatrix_alloc,
    gainMatrix_init,
};

const module_run_fxns_t kGainMatrixRun = {
    gainMatrix_process,
    gainMatrix_reset,
    gainMatrix_setChannelRanges,
    gainMatrix_setSampleRate,
    gainMatrix_setEnabled,
};

} // namespace

const module_fxns_t gainMatrix_fxns = {&kGainMatrixSetup, &kGainMatrixRun};
