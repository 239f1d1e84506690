/*
 * Implements the saturator module behind the engine's setup and run tables: it lays out eight
 * memory blocks of its own, followed by those of an embedded signal generator, then shapes each
 * channel's block in place. A block runs in two passes. First every channel latches its pending
 * settings, slews its drive and retunes the generator. Then each channel's magnitude sum feeds its
 * level tracker, and the latched shape, or a per-sample crossfade from the old shape, writes the
 * output while the input is kept as history. The generator's next block is made last, so
 * oscillator shapes read what the previous block left.
 */
#include "dsp/saturator.h"

#include <cmath>
#include <cstddef>
#include <cstring>

#include "dsp/channel_ranges.h"
#include "dsp/korvan_params.h"
#include "dsp/module_base.h"
#include "dsp/module_helpers.h"
#include "dsp/sig_gen.h"
#include "dsp/simd_kernels.h"

namespace {

// The only config size alloc and init accept: six 4-byte fields.
constexpr uint32_t kConfigSize = 24;
// The blocks this module asks for itself; the generator's records follow them in the same array.
constexpr uint32_t kOwnBlocks = 8;
constexpr uint32_t kDefaultRate = 44100;
// Upper limit for drive settings in tenths of a decibel, so 480 is 48 dB.
constexpr uint32_t kMaxTenths = 480;
// The first oscillator and history buffers start on this boundary after each pointer table;
// alloc's extra 16 bytes leave room for the padding.
constexpr uint32_t kBufferAlign = 16;
constexpr float kPi = 3.1415927f;

saturator_t* moduleOf(void* handle)
{
    return static_cast<saturator_t*>(handle);
}

uint32_t blockSize(uint64_t bytes)
{
    // Caps a 64-bit size at the largest 32-bit record size instead of letting it wrap.
    return bytes > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(bytes);
}

// The embedded generator's record: one range covering all its channels.
sigGen_params_t genParams(const saturator_config_t& cfg)
{
    return sigGen_params_t{kKorvanParamsSize, cfg.numChannels, 1, cfg.blockLength};
}

const module_setup_fxns_t& genSetup()
{
    return *sigGenFxns.setup;
}

const module_run_fxns_t& genRun()
{
    return *sigGenFxns.run;
}

// Zero and NaN count as positive, so the shapes built on sgn give them a sign of +1.
float sgn(float x)
{
    return x < 0.0f ? -1.0f : 1.0f;
}

float clamp(float x, float lo, float hi)
{
    return x < lo ? lo : (x > hi ? hi : x);
}

// Quantisation step exponent of Crush, finer for quieter input.
int32_t crushBits(float level)
{
    // Each threshold is half the one before, and each step down adds one bit, from 3 for the
    // loudest input to 11 below the last threshold.
    if (level >= 0.119365928f)
        return 3;
    if (level >= 0.059682964f)
        return 4;
    if (level >= 0.029841482f)
        return 5;
    if (level >= 0.014920741f)
        return 6;
    if (level >= 0.007460371f)
        return 7;
    if (level >= 0.003730185f)
        return 8;
    if (level >= 0.001865093f)
        return 9;
    if (level >= 0.000932546f)
        return 10;
    return 11;
}

void warp(const float* x, float* y, float p, uint32_t N, bool out)
{
    // D is the block's centre, so u runs from -1 at the first sample to +1 at the last, and w is a
    // bell that is 1 at the centre and falls towards the edges.
    const float D = static_cast<float>(N - 1) * 0.5f;
    const float last = static_cast<float>(N - 1);
    for (uint32_t t = 0; t < N; ++t) {
        const float tf = static_cast<float>(t);
        const float u = (tf - D) / D;
        float w = std::exp(-0.5f * u * (tf - D));
        float m = w * u;
        // WarpOut mirrors the displacement and uses 1 - w, so the pull is strongest at the edges
        // rather than at the centre.
        if (out) {
            m = -m;
            w = 1.0f - w;
        }
        // Reading position: t displaced by (p - w) times m; where p equals w there is no
        // displacement and y[t] copies x[t].
        float r = (p - w) * m + tf;
        // Negative positions and NaN are held at 0, and positions at or past the last sample read
        // x[N - 1].
        if (!(r > 0.0f))
            r = 0.0f;
        const float fl = std::floor(r);
        const uint32_t i0 = fl >= last ? N - 1 : static_cast<uint32_t>(fl);
        const uint32_t i1 = i0 + 1 < N ? i0 + 1 : N - 1;
        // Linear interpolation anchored at i1, with r - i1 in -1..0: r = 2.25 gives x[3] - 0.75
        // (x[3] - x[2]).
        y[t] = x[i1] + (x[i1] - x[i0]) * (r - static_cast<float>(i1));
    }
}

// Reads the current block at index >= 0 and the previous one below it.
float delayed(const float* x, const float* h, int32_t N, int32_t index)
{
    // Index -1 reads the previous block's last sample, h[N - 1]; callers keep index at or above
    // -N.
    return index >= 0 ? x[index] : h[N + index];
}

void vibrato(const float* x, const float* h, const float* osc, float* y, uint32_t N, bool square)
{
    const int32_t n = static_cast<int32_t>(N);
    const float lo = -static_cast<float>(N);
    const float hi = static_cast<float>(N - 1);
    for (int32_t k = 0; k < n; ++k) {
        // The square variant steepens the oscillator by 4 and clips it to -1..1.
        const float c = square ? clamp(4.0f * osc[k], -1.0f, 1.0f) : osc[k];
        // The delay is (c + 1.1) x 20 samples, 2 at c = -1 and 42 at c = 1; for example k = 5 with
        // c = 0 reads position -17, in the previous block.
        float r = static_cast<float>(k) - (c + 1.1f) * 20.0f;
        // The clamp at -N keeps the history read inside h, and a NaN position also lands at -N.
        if (!(r >= lo))
            r = lo;
        if (r > hi)
            r = hi;
        const int32_t i = static_cast<int32_t>(std::floor(r));
        // j is capped at the last sample; both i and j may be negative and then read history.
        const int32_t j = i + 1 < n ? i + 1 : n - 1;
        const float xj = delayed(x, h, n, j);
        const float xi = delayed(x, h, n, i);
        y[k] = xj + (xj - xi) * (r - static_cast<float>(j));
    }
}

// One block of one shape from x into y; osc is the previous block's
// oscillator output, h the previous block's input.
void shapeBlock(int32_t shape, float p, const float* __restrict x, float* __restrict y,
                const float* osc, const float* h, float level, uint32_t N)
{
    // Every case writes all N outputs. Only the warp cases read other samples of the block, the AM
    // and vibrato cases read osc, and the vibrato cases also read h.
    switch (static_cast<SatShape>(shape)) {
    case SatShape::ArcTan:
        for (uint32_t k = 0; k < N; ++k)
            y[k] = 0.4f * 0.63661975f * std::atan(p * x[k]);
        break;
    case SatShape::ExpSoft:
        for (uint32_t k = 0; k < N; ++k)
            y[k] = 0.35f * sgn(x[k]) * (1.0f - std::exp(-0.75f * std::fabs(p * x[k])));
        break;
    case SatShape::GaussSoft:
        for (uint32_t k = 0; k < N; ++k) {
            const float u = p * x[k];
            y[k] = 0.35f * sgn(x[k]) * (1.0f - std::exp(-0.03f * (u * u)));
        }
        break;
    case SatShape::HardClip:
        simdKernels().hardClip(y, x, p, N);
        break;
    case SatShape::Bump:
        for (uint32_t k = 0; k < N; ++k) {
            const float d = std::fabs(p * x[k]) - 8.0f;
            y[k] = 0.75f * sgn(x[k]) * std::exp(-0.1f * (d * d));
        }
        break;
    case SatShape::SineFold:
        for (uint32_t k = 0; k < N; ++k)
            y[k] = 0.75f * std::sin(clamp(p * x[k], -kPi, kPi));
        break;
    case SatShape::WarpIn:
        warp(x, y, p, N, false);
        break;
    case SatShape::WarpOut:
        warp(x, y, p, N, true);
        break;
    // Amplitude modulation: an osc value of -1 or +1 gives a gain of 0.5 or 1.5.
    case SatShape::AmSine:
        for (uint32_t k = 0; k < N; ++k)
            y[k] = x[k] * (1.0f + 0.5f * osc[k]);
        break;
    case SatShape::AmSquare:
        for (uint32_t k = 0; k < N; ++k)
            y[k] = x[k] * (1.0f + 0.5f * clamp(4.0f * osc[k], -1.0f, 1.0f));
        break;
    case SatShape::VibratoSine:
        vibrato(x, h, osc, y, N, false);
        break;
    case SatShape::VibratoSquare:
        vibrato(x, h, osc, y, N, true);
        break;
    case SatShape::Crush: {
        // The level picks the bit count, and the mask clears the low bits of the 30-bit
        // fixed-point magnitude, so the step is 2^-bits: with 3 bits, 0.3 becomes 0.25.
        const int32_t bits = crushBits(level);
        const int32_t mask = ~((int32_t{1} << (30 - bits)) - 1);
        for (uint32_t k = 0; k < N; ++k) {
            const float q = clamp(p * x[k], -1.0f, 1.0f);
            float a = std::fabs(q);
            // A NaN input survives the clamp, so its magnitude is forced to 0 here and its output
            // is 0.
            if (!(a >= 0.0f))
                a = 0.0f;
            const int32_t fixed = static_cast<int32_t>(a * 1073741824.0f) & mask;
            y[k] = 0.7f * sgn(q) * (static_cast<float>(fixed) * 0x1p-30f);
        }
        break;
    }
    // Bypass and any value outside the enum copy the input.
    case SatShape::Bypass:
    default:
        for (uint32_t k = 0; k < N; ++k)
            y[k] = x[k];
        break;
    }
}

void resetChannel(SatChannel& ch)
{
    // Everything returns to Bypass at unit drive with pending and retune set, so the first block
    // latches these values and retunes the generator.
    ch.driveTarget = ch.driveTargetLatched = 1.0f;
    ch.slope = ch.slopeLatched = 1.0f;
    ch.offset = ch.offsetLatched = 0.0f;
    ch.oldSlope = ch.oldSlopeLatched = 1.0f;
    ch.oldOffset = ch.oldOffsetLatched = 0.0f;
    ch.drive = 1.0f;
    ch.fade = 1.0f;
    ch.pending = 1;
    ch.retune = 1;
    ch.shape = ch.shapeLatched = static_cast<int32_t>(SatShape::Bypass);
    ch.oldShape = ch.oldShapeLatched = static_cast<int32_t>(SatShape::Bypass);
    // No fade is due and sounded is cleared, so the first setShape after a reset switches without
    // a crossfade.
    ch.fadeRequest = ch.fadeLatched = 0;
    ch.sounded = 0;
}

void zero(float* x, uint32_t n)
{
    for (uint32_t k = 0; k < n; ++k)
        x[k] = 0.0f;
}

float driveGain(uint32_t tenths)
{
    // Tenths of a decibel become linear gain: 60 tenths, that is 6 dB, gives 10^0.3, about 2.0.
    return std::pow(10.0f, static_cast<float>(tenths) * 0.005f);
}

} // namespace

int32_t saturator_numAlloc()
{
    // The generator's records come after the module's own eight, so the total is both counts
    // added.
    return genSetup().numAlloc() + static_cast<int32_t>(kOwnBlocks);
}

int32_t saturator_alloc(const void* config, mem_rec_t* records)
{
    if (!config || !records)
        return -1;
    const auto* cfg = static_cast<const saturator_config_t*>(config);
    if (cfg->size != kConfigSize)
        return -1;
    const uint64_t C = cfg->numChannels;
    const uint64_t N = cfg->blockLength;
    // Each channel-buffer block holds a pointer table and C buffers of N floats. The 2 extra
    // floats per channel cover one 8-byte pointer, and the 16 bytes cover the alignment gap.
    const uint64_t channelBuffers = C * (N + 2) * sizeof(float) + 16;
    // The record order is fixed, and init reads the records by these positions: 0 saturator_t, 1
    // channel index, 2 ranges, 3 channel state, 4 both shaper scratch buffers, 5 oscillator
    // buffers, 6 history, 7 levels.
    const uint64_t sizes[kOwnBlocks] = {
        sizeof(saturator_t),
        4 * C,
        sizeof(buffer_range_t) * static_cast<uint64_t>(cfg->numRanges),
        sizeof(SatChannel) * C,
        8 * N + 16,
        channelBuffers,
        channelBuffers,
        4 * C,
    };
    const uint32_t aligns[kOwnBlocks] = {8, 4, 8, 8, 16, 4, 4, 8};
    for (uint32_t r = 0; r < kOwnBlocks; ++r) {
        records[r].size = blockSize(sizes[r]);
        records[r].alignment = aligns[r];
        records[r].space = kModuleMemSpace;
    }
    const sigGen_params_t gp = genParams(*cfg);
    // The generator fills the records after the module's own; any count other than its numAlloc is
    // treated as failure.
    const int32_t genCount = genSetup().alloc(&gp, records + kOwnBlocks);
    if (genCount < 0 || genCount != genSetup().numAlloc())
        return -1;
    return static_cast<int32_t>(kOwnBlocks) + genCount;
}

int32_t saturator_init(void* handle, mem_rec_t* records, const void* config)
{
    if (!handle || !records || !config)
        return -1;
    const auto* cfg = static_cast<const saturator_config_t*>(config);
    if (cfg->size != kConfigSize)
        return -1;
    // Every own record needs a base before any of them is written.
    for (uint32_t r = 0; r < kOwnBlocks; ++r)
        if (!records[r].base)
            return -1;
    auto* sat = static_cast<saturator_t*>(records[0].base);
    *sat = saturator_t{};
    const uint32_t C = cfg->numChannels;
    const uint32_t N = cfg->blockLength;
    sat->numChannels = C;
    sat->blockLength = N;
    sat->numRanges = cfg->numRanges;
    sat->sampleRate = kDefaultRate;
    sat->channelIndex = static_cast<uint32_t*>(records[1].base);
    sat->invN = static_cast<float>(1.0 / static_cast<double>(N));
    // Per-block drive factors of +0.5 dB and -0.5 dB.
    sat->slewUp = std::pow(10.0f, 0.025f);
    sat->slewDown = std::pow(10.0f, -0.025f);
    // The fade advances once per sample, so it spans 8 blocks: with N = 64 the step is 1/512.
    sat->fadeStep = 1.0f / (static_cast<float>(N) * 8.0f);
    sat->shaperA = static_cast<float*>(records[4].base);
    // Both scratch buffers share record 4, with B right after A's N floats.
    sat->shaperB = sat->shaperA + N;
    sat->levelKeep = 0.99f;
    sat->minGain = std::pow(10.0f, cfg->minDriveDb * 0.05f);
    sat->maxGain = std::pow(10.0f, cfg->maxDriveDb * 0.05f);
    // Maps drive gain linearly to oscillator frequency, maxGain to 10000 and minGain to 400; init
    // fails below when the two gains are equal.
    sat->oscSlope = -9600.0f / (sat->minGain - sat->maxGain);
    sat->oscOffset = 10000.0f - sat->oscSlope * sat->maxGain;
    auto** osc = static_cast<float**>(records[5].base);
    // The end address is not needed, because the pointer table sits at the block's start and
    // oscFrame keeps it.
    layoutChannelBuffers(osc, C, N, kBufferAlign);
    sat->history = static_cast<float**>(records[6].base);
    layoutChannelBuffers(sat->history, C, N, kBufferAlign);
    sat->levels = static_cast<float*>(records[7].base);
    // The oscillator buffers are presented as an engine frame of all C channels for the generator
    // to process.
    sat->oscFrame = AudioFrame{N, 0, C, osc};
    sat->ranges = static_cast<buffer_range_t*>(records[2].base);
    sat->channels = static_cast<SatChannel*>(records[3].base);

    const sigGen_params_t gp = genParams(*cfg);
    // The generator's handle is the base of its first record, the one right after the module's
    // eight.
    void* genHandle = records[kOwnBlocks].base;
    if (genSetup().init(genHandle, records + kOwnBlocks, &gp) != 0)
        return -1;
    sat->gen = static_cast<CSigGen*>(static_cast<CKorvanModuleBase*>(genHandle));
    // The generator's module channels are the oscillator buffers.
    const buffer_range_t all{0, C};
    if (genRun().setChannelRanges(genHandle, &all, 1) != 0)
        return -1;

    // reset clears the buffers and channel state and puts the generator on a sine; its status is
    // returned only when the gain span is nonzero.
    const int32_t status = saturator_reset(sat);
    if (sat->maxGain == sat->minGain)
        return -1;
    return status;
}

namespace {

// Sum of magnitudes, in sample order.
float magnitudeSum(const float* x, uint32_t n)
{
    float sum = 0.0f;
    for (uint32_t k = 0; k < n; ++k)
        sum = addMagnitude(sum, x[k]);
    return sum;
}

// Two channels' sums side by side: each keeps its own order.
void magnitudeSums(const float* xa, const float* xb, uint32_t n, float* sa, float* sb)
{
    float a = 0.0f;
    float b = 0.0f;
    for (uint32_t k = 0; k < n; ++k) {
        a = addMagnitude(a, xa[k]);
        b = addMagnitude(b, xb[k]);
    }
    *sa = a;
    *sb = b;
}

// Block start of one channel: latches, drive slew and oscillator retune,
// none of which depends on the samples.
int32_t prepareChannel(saturator_t* sat, uint32_t c)
{
    SatChannel& ch = sat->channels[c];
    int32_t status = 0;

    // Setters write only the unlatched fields; copying them here gives each block one consistent
    // set, however many setter calls came since the last one.
    if (ch.pending) {
        ch.driveTargetLatched = ch.driveTarget;
        ch.slopeLatched = ch.slope;
        ch.offsetLatched = ch.offset;
        ch.oldSlopeLatched = ch.oldSlope;
        ch.oldOffsetLatched = ch.oldOffset;
        ch.shapeLatched = ch.shape;
        ch.oldShapeLatched = ch.oldShape;
        ch.fadeLatched = ch.fadeRequest;
        // A requested crossfade starts at 0, which is the old shape alone, at this block.
        if (ch.fadeRequest)
            ch.fade = 0.0f;
        // Any latch forces a retune, since the target drive may have changed.
        ch.retune = 1;
        ch.pending = 0;
    }

    // At most 0.5 dB per block towards the target.
    const float T = ch.driveTargetLatched;
    // For example, drive 1.0 heading for 2.0 goes 1.059, 1.122 and so on, and the minimum lands it
    // exactly on 2.0 at the 13th block instead of overshooting.
    if (T > ch.drive) {
        const float up = ch.drive * sat->slewUp;
        ch.drive = up < T ? up : T;
    } else if (ch.drive > T) {
        const float down = ch.drive * sat->slewDown;
        ch.drive = down > T ? down : T;
    }

    if (ch.retune) {
        // The frequency follows the latched target, not the slewed drive: a target of maxGain
        // gives 10000.5.
        status |= sat->gen->setChannelFrequency(c, T * sat->oscSlope + sat->oscOffset + 0.5f);
        ch.retune = 0;
    }
    return status;
}

bool readsOscillator(int32_t shape)
{
    // Shapes 8 to 11, the AM and vibrato ones, read the oscillator buffers.
    return shape >= static_cast<int32_t>(SatShape::AmSine)
           && shape <= static_cast<int32_t>(SatShape::VibratoSquare);
}

// The delay shapes reach back into the previous block's input.
bool readsHistory(int32_t shape)
{
    return shape == static_cast<int32_t>(SatShape::VibratoSine)
           || shape == static_cast<int32_t>(SatShape::VibratoSquare);
}

// Whether the block's shapes use the oscillator buffers as the previous
// block left them.
bool usesOscillator(const SatChannel& ch)
{
    return readsOscillator(ch.shapeLatched) || (ch.fadeLatched && readsOscillator(ch.oldShapeLatched));
}

// The rest of the block, once the channel is prepared and its magnitude sum known.
void finishChannel(saturator_t* sat, uint32_t c, float* x, float sum)
{
    const uint32_t N = sat->blockLength;
    SatChannel& ch = sat->channels[c];
    float* h = sat->history[c];
    const float* o = sat->oscFrame.channels[c];
    float* A = sat->shaperA;
    float* B = sat->shaperB;

    // p1 drives the current shape and p2 the old one; both come from the same slewed drive through
    // each shape's map from saturator_shapeRange.
    const float p1 = ch.slopeLatched * ch.drive + ch.offsetLatched;
    const float p2 = ch.oldSlopeLatched * ch.drive + ch.oldOffsetLatched;

    // The level is settled before shaping so that Crush sees this block's level.
    saturator_settleChannel(sat, c, sum);
    const float level = sat->levels[c];
    // Shaping into x needs a second copy of the input, and without a fade or a history read the
    // history buffer can serve as that copy.
    if (!ch.fadeLatched && !readsHistory(ch.shapeLatched)) {
        // The history is this block's input from now on: shape from it in place.
        std::memcpy(h, x, sizeof(float) * N);
        shapeBlock(ch.shapeLatched, p1, h, x, o, nullptr, level, N);
        return;
    }
    // h still holds the previous block, as vibrato needs; it is overwritten only after every shape
    // has read it.
    shapeBlock(ch.shapeLatched, p1, x, A, o, h, level, N);
    if (!ch.fadeLatched) {
        for (uint32_t k = 0; k < N; ++k) {
            h[k] = x[k];
            x[k] = A[k];
        }
        return;
    }
    shapeBlock(ch.oldShapeLatched, p2, x, B, o, h, level, N);
    float fade = ch.fade;
    const float step = sat->fadeStep;
    for (uint32_t k = 0; k < N; ++k) {
        h[k] = x[k];
        // A fade of 0 gives the old shape's B and 1 gives the new shape's A; the fade grows by
        // fadeStep each sample and holds at 1.
        x[k] = crossfade(fade, B[k], A[k]);
        const float next = fade + step;
        fade = next < 1.0f ? next : 1.0f;
    }
    ch.fade = fade;
    // Once complete, the channel returns to single-shape blocks and fade is reset to 0 for the
    // next request; leaving AmSine sets a retune for the next block start.
    if (fade >= 1.0f) {
        ch.fadeLatched = 0;
        ch.fadeRequest = 0;
        ch.fade = 0.0f;
        if (ch.oldShapeLatched == static_cast<int32_t>(SatShape::AmSine))
            ch.retune = 1;
    }
}

} // namespace

int32_t saturator_admit(const saturator_t* sat, const AudioFrame* frame)
{
    if (!sat || !frame)
        return -1;
    // A disabled or unconfigured module reports 0 and leaves the frame untouched.
    if (!sat->ready)
        return 0;
    if (frame->frames != sat->blockLength || !frame->channels)
        return -1;
    // Every mapped engine channel must exist in this frame.
    for (uint32_t c = 0; c < sat->numChannels; ++c)
        if (sat->channelIndex[c] >= frame->channelCount)
            return -1;
    return 1;
}

int32_t saturator_beginBlock(saturator_t* sat)
{
    int32_t status = 0;
    // Statuses are ORed, so one failing retune makes the result nonzero while the other channels
    // are still prepared.
    for (uint32_t c = 0; c < sat->numChannels; ++c)
        status |= prepareChannel(sat, c);
    return status;
}

bool saturator_clipSteps(const saturator_t* sat, const AudioFrame* frame, float** buffers, SatClipStep* steps)
{
    // Only a stereo pair on two distinct engine channels, both steady on HardClip, takes the step
    // path; otherwise the caller falls back to finishBlock.
    if (sat->numChannels != 2 || sat->channelIndex[0] == sat->channelIndex[1])
        return false;
    for (uint32_t c = 0; c < 2; ++c) {
        const SatChannel& ch = sat->channels[c];
        if (ch.fadeLatched || ch.shapeLatched != static_cast<int32_t>(SatShape::HardClip))
            return false;
        buffers[c] = frame->channels[sat->channelIndex[c]];
        // p matches finishChannel's p1, and the sum starts at 0 for the caller's loop.
        steps[c] = SatClipStep{sat->history[c], ch.slopeLatched * ch.drive + ch.offsetLatched, 0.0f};
    }
    return true;
}

bool saturator_oscillatorPair(saturator_t* sat, int32_t* status, SigGenSinePair* pair)
{
    return sat->gen->pairBeside(sat->oscFrame, *status, *pair);
}

void saturator_settleChannel(saturator_t* sat, uint32_t c, float magnitudeSum)
{
    const float level = magnitudeSum * sat->invN * (1.0f - sat->levelKeep) + sat->levelKeep * sat->levels[c];
    sat->levels[c] = level;
    sat->channels[c].sounded = 1;
}

int32_t saturator_finishBlock(saturator_t* sat, AudioFrame* frame)
{
    const uint32_t N = sat->blockLength;
    const uint32_t C = sat->numChannels;
    int32_t status = 0;
    bool oscillatorUnused = true;
    for (uint32_t c = 0; c < C; ++c)
        oscillatorUnused = oscillatorUnused && !usesOscillator(sat->channels[c]);

    // When no shape of this block reads the oscillator, its next block can be
    // made now, in the same loop as the level sums: the two recursions overlap.
    if (C == 2 && oscillatorUnused && sat->channelIndex[0] != sat->channelIndex[1]) {
        float* x = frame->channels[sat->channelIndex[0]];
        float* y = frame->channels[sat->channelIndex[1]];
        float sx = 0.0f;
        float sy = 0.0f;
        int32_t genStatus = 0;
        SigGenSinePair pair;
        // With a sine pair, the generator's next block is computed in the same loop that adds the
        // magnitudes; otherwise the generator has already made it and only the sums remain.
        if (saturator_oscillatorPair(sat, &genStatus, &pair))
            sinePair(*pair.first, *pair.second, pair.firstOut, pair.secondOut, pair.frames, [&](uint32_t k) {
                sx = addMagnitude(sx, x[k]);
                sy = addMagnitude(sy, y[k]);
            });
        else
            magnitudeSums(x, y, N, &sx, &sy);
        // Both sums are taken before either channel is shaped, since finishChannel overwrites x.
        finishChannel(sat, 0, x, sx);
        finishChannel(sat, 1, y, sy);
        // This path skips the generator call at the end because the oscillator's next block is
        // already made.
        return status | genStatus;
    }

    uint32_t c = 0;
    while (c < C) {
        float* x = frame->channels[sat->channelIndex[c]];
        // A neighbour on another engine channel is not touched by this
        // channel's processing, so its level sum can run alongside.
        if (c + 1 < C && sat->channelIndex[c + 1] != sat->channelIndex[c]) {
            float* y = frame->channels[sat->channelIndex[c + 1]];
            float sx = 0.0f;
            float sy = 0.0f;
            magnitudeSums(x, y, N, &sx, &sy);
            finishChannel(sat, c, x, sx);
            finishChannel(sat, c + 1, y, sy);
            c += 2;
        } else {
            // When the next channel shares this engine channel, this one is finished first, so the
            // next one reads the shaped output.
            finishChannel(sat, c, x, magnitudeSum(x, N));
            c += 1;
        }
    }
    // The oscillator for the next block.
    status |= genRun().process(static_cast<CKorvanModuleBase*>(sat->gen), &sat->oscFrame);
    return status;
}

int32_t saturator_process(void* handle, AudioFrame* frame)
{
    saturator_t* sat = moduleOf(handle);
    // A non-positive admission is returned as it is: 0 when not ready, -1 for a bad frame.
    const int32_t admitted = saturator_admit(sat, frame);
    if (admitted <= 0)
        return admitted;
    const int32_t status = saturator_beginBlock(sat);
    return status | saturator_finishBlock(sat, frame);
}

int32_t saturator_reset(void* handle)
{
    saturator_t* sat = moduleOf(handle);
    if (!sat)
        return -1;
    const uint32_t N = sat->blockLength;
    // 2N covers shaperA and shaperB, which are contiguous.
    zero(sat->shaperA, 2 * N);
    for (uint32_t c = 0; c < sat->numChannels; ++c) {
        zero(sat->oscFrame.channels[c], N);
        zero(sat->history[c], N);
        sat->levels[c] = 0.0f;
        resetChannel(sat->channels[c]);
    }
    // The buffers and channel state are cleared even without a generator, though the call then
    // reports -1.
    if (!sat->gen)
        return -1;
    const int32_t status = genRun().reset(static_cast<CKorvanModuleBase*>(sat->gen));
    // The generator's reset status and its waveform status are ORed.
    return status | sat->gen->setWaveform(Sine);
}

int32_t saturator_setChannelRanges(void* handle, const buffer_range_t* ranges, uint32_t count)
{
    saturator_t* sat = moduleOf(handle);
    if (!sat)
        return -1;
    // On success, channelIndex maps each module channel to its engine channel; ready is set only
    // then.
    if (storeChannelRanges(ranges, count, sat->numRanges, sat->numChannels, sat->ranges,
                           sat->channelIndex) != 0)
        return -1;
    sat->ready = 1;
    return 0;
}

int32_t saturator_setSampleRate(void* handle, uint32_t rateCode)
{
    saturator_t* sat = moduleOf(handle);
    if (!sat)
        return -1;
    uint32_t rate = kDefaultRate;
    const int32_t status = rateFromCode(rateCode, &rate);
    // An unknown code still stores 44100, returns -1 and is never passed to the generator.
    sat->sampleRate = rate;
    if (status != 0)
        return -1;
    return genRun().setSampleRate(static_cast<CKorvanModuleBase*>(sat->gen), rateCode);
}

int32_t saturator_setEnabled(void* handle, int32_t flag)
{
    saturator_t* sat = moduleOf(handle);
    // Only 0 and 1 are accepted; 0 makes process return 0 without touching the frame.
    if (!sat || (flag != 0 && flag != 1))
        return -1;
    sat->ready = flag;
    return 0;
}

int32_t saturator_setDrive(void* handle, uint32_t tenths)
{
    saturator_t* sat = moduleOf(handle);
    if (!sat || tenths > kMaxTenths)
        return -1;
    const float gain = driveGain(tenths);
    for (uint32_t c = 0; c < sat->numChannels; ++c) {
        uint32_t pos = 0;
        // A failed lookup returns -1, with the channels before it already updated.
        if (findChannelIndex(sat->channelIndex, sat->numChannels, sat->channelIndex[c], &pos) != 0)
            return -1;
        sat->channels[pos].driveTarget = gain;
        // The target reaches the audio at the next block's latch and then slews at 0.5 dB per
        // block.
        sat->channels[pos].pending = 1;
    }
    return 0;
}

int32_t saturator_setChannelDrive(void* handle, uint32_t channel, uint32_t tenths)
{
    saturator_t* sat = moduleOf(handle);
    if (!sat || tenths > kMaxTenths)
        return -1;
    uint32_t pos = 0;
    // channel names an engine channel; when several module channels map to it, the last one gets
    // the target.
    if (findChannelIndex(sat->channelIndex, sat->numChannels, channel, &pos) != 0)
        return -1;
    sat->channels[pos].driveTarget = driveGain(tenths);
    sat->channels[pos].pending = 1;
    return 0;
}

int32_t saturator_shapeRange(const void* handle, int32_t shape, float* slope, float* offset)
{
    const auto* sat = static_cast<const saturator_t*>(handle);
    // The shape must be 0..13 and the gain span nonzero, since the map divides by it.
    if (!sat || !slope || !offset || shape < 0 || shape >= kSatShapeCount)
        return -1;
    if (sat->maxGain == sat->minGain)
        return -1;
    // Each shape gets its own range of p, reaching lo at minGain and hi at maxGain.
    float lo = 1.0f;
    float hi = 1.0f;
    switch (static_cast<SatShape>(shape)) {
    case SatShape::ArcTan:
    case SatShape::HardClip:
    case SatShape::SineFold:
        lo = std::pow(10.0f, 0.0f);
        hi = std::pow(10.0f, 1.5f);
        break;
    case SatShape::ExpSoft:
        lo = std::pow(10.0f, 0.3f);
        hi = std::pow(10.0f, 1.8f);
        break;
    case SatShape::GaussSoft:
        lo = std::pow(10.0f, 0.6f);
        hi = std::pow(10.0f, 2.4f);
        break;
    case SatShape::Bump:
        lo = std::pow(10.0f, 1.1f);
        hi = std::pow(10.0f, 1.8f);
        break;
    case SatShape::WarpIn:
        lo = 10.0f;
        hi = 200.0f;
        break;
    case SatShape::WarpOut:
        lo = 10.0f;
        hi = 300.0f;
        break;
    case SatShape::AmSine:
    case SatShape::AmSquare:
    case SatShape::VibratoSine:
    case SatShape::VibratoSquare:
        lo = 400.0f;
        hi = 10000.0f;
        break;
    case SatShape::Crush:
        lo = std::pow(10.0f, 0.0f);
        hi = std::pow(10.0f, 0.3f);
        break;
    case SatShape::Bypass:
        lo = sat->minGain;
        hi = sat->maxGain;
        break;
    }
    // Linear map through (minGain, lo) and (maxGain, hi): for Bypass the slope is 1 and the offset
    // 0, so p is the drive itself.
    const float s = (lo - hi) / (sat->minGain - sat->maxGain);
    *slope = s;
    *offset = hi - s * sat->maxGain;
    return 0;
}

int32_t saturator_setShape(void* handle, int32_t shape)
{
    saturator_t* sat = moduleOf(handle);
    float slope = 0.0f;
    float offset = 0.0f;
    if (saturator_shapeRange(sat, shape, &slope, &offset) != 0)
        return -1;
    for (uint32_t c = 0; c < sat->numChannels; ++c) {
        SatChannel& ch = sat->channels[c];
        // The current shape and map become the old ones that the crossfade starts from.
        ch.oldShape = ch.shape;
        ch.oldSlope = ch.slope;
        ch.oldOffset = ch.offset;
        ch.shape = shape;
        ch.slope = slope;
        ch.offset = offset;
        // Before the first block nothing has sounded through the old shape.
        ch.fadeRequest = ch.sounded;
        // The new shape takes effect at the next block start, not here.
        ch.pending = 1;
    }
    return 0;
}

namespace {

// The setup and run tables the engine calls through; saturator_fxns exports them.
const module_setup_fxns_t kSaturatorSetup = {
    saturator_numAlloc,
    saturator_alloc,
    saturator_init,
};

const module_run_fxns_t kSaturatorRun = {
    saturator_process,
    saturator_reset,
    saturator_setChannelRanges,
    saturator_setSampleRate,
    saturator_setEnabled,
};

} // namespace

const module_fxns_t saturator_fxns = {&kSaturatorSetup, &kSaturatorRun};
