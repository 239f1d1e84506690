/*
 * Implements the highPass module kind, a second-order high-pass per channel, laid out in seven
 * blocks by highPass_alloc and bound to one highPass_t record by highPass_init. setCutoff and
 * reset only stage a normalised cut-off with a dirty flag. At the start of each processed block,
 * highPass_beginBlock turns the due cut-offs into section coefficients and then resolves the
 * frame's channel pointers. highPass_process runs the recursion over the block, two channels per
 * loop where their buffers differ. The filtersPair, recursion and keep helpers let a caller run
 * the same recursion inside its own loop and write the state back.
 */
#include "dsp/high_pass.h"

#include <cmath>
#include <cstddef>

#include "dsp/channel_ranges.h"
#include "dsp/module_helpers.h"

namespace {

// The config record has four 32-bit fields; alloc and init reject any other size.
constexpr uint32_t kConfigSize = 16;
// Block order: record, channel indexes, ranges, channel pointers, cut-offs, bank, sections. init
// reads the records by these positions.
constexpr uint32_t kBlockCount = 7;
// invRate starts from this rate, so a cut-off set before setSampleRate is normalised against 44100
// Hz.
constexpr uint32_t kDefaultRate = 44100;
// Until a cut-off is set the filter sits at a quarter of the sample rate.
constexpr float kResetCutoff = 0.25f;

highPass_t* moduleOf(void* handle)
{
    return static_cast<highPass_t*>(handle);
}

uint32_t blockSize(uint64_t bytes)
{
    // Sizes are computed in 64 bits and clamped here to the 32-bit record size.
    return bytes > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(bytes);
}

// Marks every channel due at 0.25 cycles per sample, so the next beginBlock recomputes its
// coefficients, and zeroes the filter state.
void resetCutoffs(highPass_t* hp)
{
    for (uint32_t c = 0; c < hp->numChannels; ++c)
        hp->cutoffs[c] = {1, kResetCutoff};
    hpBank_clear(hp->bank);
}

void filterOne(float* __restrict x, HpSection& s, uint32_t n)
{
    // Works on local copies of the coefficients and state; store writes back only the two state
    // values.
    HpRecursion r(s);
    for (uint32_t k = 0; k < n; ++k)
        x[k] = r.step(x[k]);
    r.store(s);
}

// Two independent channels per loop keep both recursions in flight.
void filterTwo(float* __restrict xa, HpSection& sa, float* __restrict xb, HpSection& sb, uint32_t n)
{
    HpRecursion a(sa);
    HpRecursion b(sb);
    for (uint32_t k = 0; k < n; ++k) {
        const float ya = a.step(xa[k]);
        const float yb = b.step(xb[k]);
        xa[k] = ya;
        xb[k] = yb;
    }
    a.store(sa);
    b.store(sb);
}

} // namespace

// Gets g = tan(pi f) and the Butterworth damping sqrt(2). For example, f = 0.25 gives g = 1, c1 =
// 1/(1.414 + 1) = 0.414 and c2 = 2/(1 + 1.414 + 1) = 0.586. The state is left untouched. An index
// past the bank is skipped and makes the status -1, while valid indexes are still updated.
int32_t hpBank_setCoefficients(hpBank* bank, float f, const uint32_t* sections, uint32_t count)
{
    if (!bank || !sections)
        return -1;
    const float g = std::tan(3.1415927f * f);
    const float r = std::sqrt(2.0f);
    const float c1 = 1.0f / (r / g + 1.0f);
    const float c2 = 2.0f / ((g * g + r * g) + 1.0f);
    int32_t status = 0;
    for (uint32_t i = 0; i < count; ++i) {
        if (sections[i] >= bank->count) {
            status = -1;
            continue;
        }
        HpSection& s = bank->sections[sections[i]];
        s.g = g;
        s.c1 = c1;
        s.c2 = c2;
    }
    return status;
}

// Clears only the state; the coefficients stay.
void hpBank_clear(hpBank* bank)
{
    if (!bank || !bank->sections)
        return;
    for (uint32_t i = 0; i < bank->count; ++i) {
        bank->sections[i].s1 = 0.0f;
        bank->sections[i].s3 = 0.0f;
    }
}

int32_t highPass_numAlloc()
{
    return static_cast<int32_t>(kBlockCount);
}

int32_t highPass_alloc(const void* config, mem_rec_t* records)
{
    if (!config || !records)
        return -1;
    const auto* cfg = static_cast<const highPass_config_t*>(config);
    if (cfg->size != kConfigSize)
        return -1;
    const uint64_t C = cfg->numChannels;
    const uint64_t sizes[kBlockCount] = {
        sizeof(highPass_t),
        4 * C,
        sizeof(buffer_range_t) * static_cast<uint64_t>(cfg->numRanges),
        sizeof(float*) * C,
        sizeof(hpCutoff_t) * C,
        sizeof(hpBank),
        sizeof(HpSection) * C,
    };
    for (uint32_t r = 0; r < kBlockCount; ++r) {
        records[r].size = blockSize(sizes[r]);
        // Block 1 holds 32-bit channel indexes and needs only 4-byte alignment.
        records[r].alignment = r == 1 ? 4 : 8;
        records[r].space = kModuleMemSpace;
    }
    return static_cast<int32_t>(kBlockCount);
}

// All seven bases must be present. ready stays 0 from the value-initialised record until
// setChannelRanges or setEnabled sets it.
int32_t highPass_init(void* handle, mem_rec_t* records, const void* config)
{
    if (!handle || !records || !config)
        return -1;
    const auto* cfg = static_cast<const highPass_config_t*>(config);
    if (cfg->size != kConfigSize)
        return -1;
    for (uint32_t r = 0; r < kBlockCount; ++r)
        if (!records[r].base)
            return -1;
    auto* hp = static_cast<highPass_t*>(records[0].base);
    *hp = highPass_t{};
    hp->numChannels = cfg->numChannels;
    hp->blockLength = cfg->blockLength;
    hp->numRanges = cfg->numRanges;
    hp->sampleRate = kDefaultRate;
    hp->invRate = 1.0f / static_cast<float>(kDefaultRate);
    hp->channelIndex = static_cast<uint32_t*>(records[1].base);
    hp->ranges = static_cast<buffer_range_t*>(records[2].base);
    hp->channelPtrs = static_cast<float**>(records[3].base);
    hp->cutoffs = static_cast<hpCutoff_t*>(records[4].base);
    hp->bank = static_cast<hpBank*>(records[5].base);
    hp->bank->count = hp->numChannels;
    hp->bank->sections = static_cast<HpSection*>(records[6].base);
    for (uint32_t c = 0; c < hp->numChannels; ++c)
        hp->bank->sections[c] = HpSection{};
    // Marks every channel due, so the first block computes coefficients.
    resetCutoffs(hp);
    return 0;
}

bool highPass_beginBlock(highPass_t* hp, const AudioFrame* frame, int32_t* status)
{
    *status = 0;
    const uint32_t C = hp->numChannels;
    for (uint32_t c = 0; c < C; ++c) {
        if (!hp->cutoffs[c].dirty)
            continue;
        *status |= hpBank_setCoefficients(hp->bank, hp->cutoffs[c].cutoff, &c, 1);
        hp->cutoffs[c].dirty = 0;
    }
    for (uint32_t c = 0; c < C; ++c) {
        // A false return comes after the due coefficients have already been applied and their
        // flags cleared.
        if (hp->channelIndex[c] >= frame->channelCount)
            return false;
        hp->channelPtrs[c] = frame->channels[hp->channelIndex[c]];
    }
    return true;
}

bool highPass_filtersPair(const highPass_t* hp, const AudioFrame* frame, float* const* buffers)
{
    // True only for exactly two channels whose block length matches the frame's.
    if (hp->numChannels != 2 || hp->blockLength != frame->frames)
        return false;
    for (uint32_t c = 0; c < 2; ++c)
        if (hp->channelIndex[c] >= frame->channelCount || frame->channels[hp->channelIndex[c]] != buffers[c])
            return false;
    return true;
}

// channel must be below numChannels.
HpRecursion highPass_recursion(const highPass_t* hp, uint32_t channel)
{
    return HpRecursion(hp->bank->sections[channel]);
}

void highPass_keep(highPass_t* hp, uint32_t channel, const HpRecursion& recursion)
{
    recursion.store(hp->bank->sections[channel]);
}

int32_t highPass_process(void* handle, AudioFrame* frame)
{
    highPass_t* hp = moduleOf(handle);
    if (!hp || !frame || !frame->channels)
        return -1;
    int32_t status = 0;
    if (!highPass_beginBlock(hp, frame, &status))
        return -1;
    const uint32_t C = hp->numChannels;
    // The engine always hands over whole blocks of the configured length.
    const uint32_t n = hp->blockLength;
    HpSection* sec = hp->bank->sections;
    uint32_t c = 0;
    // With C = 3 this pairs channels 0 and 1, and the tail step filters channel 2. With C = 1 the
    // loop is skipped and only the tail runs.
    for (; c + 1 < C; c += 2) {
        float* a = hp->channelPtrs[c];
        float* b = hp->channelPtrs[c + 1];
        // filterTwo's __restrict buffers must be distinct. When two channels share a buffer, they
        // run one after the other, and the second filters the first's output.
        if (a != b) {
            filterTwo(a, sec[c], b, sec[c + 1], n);
        } else {
            filterOne(a, sec[c], n);
            filterOne(b, sec[c + 1], n);
        }
    }
    if (c < C)
        filterOne(hp->channelPtrs[c], sec[c], n);
    // The status reflects only the coefficient updates of this block.
    return status;
}

int32_t highPass_reset(void* handle)
{
    highPass_t* hp = moduleOf(handle);
    if (!hp)
        return -1;
    // Discards any cut-off set before and returns to a quarter of the rate, with the state zeroed.
    resetCutoffs(hp);
    return 0;
}

int32_t highPass_setChannelRanges(void* handle, const buffer_range_t* ranges, uint32_t count)
{
    highPass_t* hp = moduleOf(handle);
    if (!hp)
        return -1;
    // On success the module is marked ready.
    if (storeChannelRanges(ranges, count, hp->numRanges, hp->numChannels, hp->ranges,
                           hp->channelIndex) != 0)
        return -1;
    hp->ready = 1;
    return 0;
}

int32_t highPass_setSampleRate(void* handle, uint32_t rateCode)
{
    highPass_t* hp = moduleOf(handle);
    if (!hp)
        return -1;
    uint32_t rate = kDefaultRate;
    const int32_t status = rateFromCode(rateCode, &rate);
    // The rate is stored even when the code lookup fails. Cut-offs already staged are not
    // renormalised; only later setCutoff calls use the new rate.
    hp->sampleRate = rate;
    hp->invRate = 1.0f / static_cast<float>(rate);
    return status;
}

int32_t highPass_setEnabled(void* handle, int32_t flag)
{
    highPass_t* hp = moduleOf(handle);
    // Only 0 and 1 are accepted.
    if (!hp || (flag != 0 && flag != 1))
        return -1;
    hp->ready = flag;
    return 0;
}

int32_t highPass_setCutoff(void* handle, float hz)
{
    highPass_t* hp = moduleOf(handle);
    if (!hp)
        return -1;
    // For example, 1000 Hz at 44100 Hz gives 0.0227 cycles per sample.
    const float cutoff = hz * hp->invRate;
    for (uint32_t c = 0; c < hp->numChannels; ++c) {
        uint32_t pos = 0;
        // Returns -1 at the first failed lookup; channels handled before keep their new cut-off.
        if (findChannelIndex(hp->channelIndex, hp->numChannels, hp->channelIndex[c], &pos) != 0)
            return -1;
        hp->cutoffs[pos] = {1, cutoff};
    }
    return 0;
}

namespace {

const module_setup_fxns_t kHighPassSetup = {
    highPass_numAlloc,
    highPass_alloc,
    highPass_init,
};

// setCutoff is not in this table; it is reached by direct call.
const module_run_fxns_t kHighPassRun = {
    highPass_process,
    highPass_reset,
    highPass_setChannelRanges,
    highPass_setSampleRate,
    highPass_setEnabled,
};

} // namespace

const module_fxns_t highPass_fxns = {&kHighPassSetup, &kHighPassRun};
