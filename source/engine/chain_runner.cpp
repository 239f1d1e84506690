/*
 * Runs the module chain in fixed blocks over per-channel float buffers. runner_create sets the
 * block to the largest module frame size, requires every frame size to divide it, and lays out
 * pointer tables, steps and buffers in one allocation. runner_process copies host input in at
 * writePos, and whenever a block fills it runs every step over that block. Output is read from
 * readPos, one block behind, so the chain adds one block of latency. The call order is create
 * (which also resets), then process repeatedly, then destroy.
 */
#include "engine/chain_runner.h"

#include <cmath>
#include <cstring>

#include "dsp/shared_pass.h"
#include "engine/mem.h"
#include "shell/registry.h"

namespace {

constexpr int32_t kEngineSpace = 17;
constexpr uint32_t kEngineAlign = 4;
constexpr uint32_t kRunnerAlign = 16;

uint32_t maxOf(uint32_t a, uint32_t b) { return a > b ? a : b; }

// Host inputs and outputs keep two blocks (the output lags one block behind);
// a channel that is neither is only ever used within its block.
bool keepsTwoBlocks(const chain_runner_t* runner, uint32_t c)
{
    // With 2 inputs and 2 outputs, channels 0 and 1 get two-block rings and every higher channel
    // gets a single block.
    return c < maxOf(runner->inputCount, runner->outputCount);
}

uint32_t lengthOf(const chain_runner_t* runner, uint32_t c)
{
    return keepsTwoBlocks(runner, c) ? runner->ringLength : runner->blockSize;
}

// Where a ring position lies in channel c, given where it lies within its
// block (position % blockSize, worked out once for every channel).
uint32_t blockStart(const chain_runner_t* runner, uint32_t c, uint32_t position, uint32_t withinBlock)
{
    // A single-block channel ignores the ring position and uses only the offset within the block.
    return keepsTwoBlocks(runner, c) ? position : withinBlock;
}

// Neighbours on the same frame size may share a pass over the block.
uint32_t planSteps(runner_step_t* steps, int32_t moduleCount, uint32_t blockSize)
{
    // Merges up to three neighbouring modules of equal frame size when a shared pass exists,
    // trying a triple first, then a pair, then a single module. So there are never more steps than
    // modules, which matches the space reserved for them.
    uint32_t count = 0;
    for (int32_t m = 0; m < moduleCount; ++m) {
        const module_entry_t* entry = get_module_entry(m);
        const module_entry_t* next = m + 1 < moduleCount ? get_module_entry(m + 1) : nullptr;
        const module_entry_t* third = m + 2 < moduleCount ? get_module_entry(m + 2) : nullptr;
        runner_step_t& step = steps[count++];
        const uint32_t f = static_cast<uint32_t>(entry->frameSize);
        // calls is how many frames fill the block: a block of 128 with 32-sample frames gives 4
        // calls per block.
        step = runner_step_t{m, f, blockSize / f, entry->fxns->run->process, nullptr, nullptr};
        if (third && next->frameSize == entry->frameSize && third->frameSize == entry->frameSize)
            step.triple = sharedTripleFor(entry->fxns, next->fxns, third->fxns);
        if (!step.triple && next && next->frameSize == entry->frameSize)
            step.pair = sharedPassFor(entry->fxns, next->fxns);
        // Skips the modules folded into this step. Because step.first is m, h[0..2] are the
        // consecutive handles.
        m += step.triple ? 2 : step.pair ? 1 : 0;
    }
    return count;
}

} // namespace

chain_runner_t* runner_create(bool* outOfMemory)
{
    if (outOfMemory)
        *outOfMemory = false;
    auto* runner = static_cast<chain_runner_t*>(mem_alloc(sizeof(chain_runner_t), kEngineSpace, kEngineAlign));
    if (!runner) {
        if (outOfMemory)
            *outOfMemory = true;
        return nullptr;
    }

    runner->inputCount = static_cast<uint32_t>(get_input_count());
    runner->outputCount = static_cast<uint32_t>(get_output_count());
    // The channel count covers inputs, outputs, the registry's count, and the end of every
    // module's channel range.
    uint32_t channels = maxOf(runner->inputCount, static_cast<uint32_t>(get_channel_count()));
    channels = maxOf(channels, runner->outputCount);
    uint32_t blockSize = 0;
    const int32_t moduleCount = get_module_count();
    for (int32_t m = 0; m < moduleCount; ++m) {
        const module_entry_t* entry = get_module_entry(m);
        for (int32_t r = 0; r < entry->rangeCount; ++r)
            channels = maxOf(channels, entry->ranges[r].first + entry->ranges[r].count);
        if (entry->frameSize > 0)
            blockSize = maxOf(blockSize, static_cast<uint32_t>(entry->frameSize));
    }
    // With no module the chain still runs on the common block of 128 samples.
    if (moduleCount == 0)
        blockSize = 128;
    // Any frame size of zero or less, or one that does not divide the block, makes creation fail.
    // For example, frames of 96 and 64 give a block of 96, and 96 is not a multiple of 64.
    for (int32_t m = 0; m < moduleCount; ++m) {
        const int32_t f = get_module_entry(m)->frameSize;
        if (f <= 0 || blockSize % static_cast<uint32_t>(f) != 0)
            blockSize = 0;
    }
    runner->channelCount = channels;
    runner->blockSize = blockSize;
    runner->ringLength = 2 * blockSize;
    // This failure is not out of memory, so outOfMemory stays false.
    if (blockSize == 0 || channels == 0) {
        runner_destroy(runner);
        return nullptr;
    }

    // Ring pointer table, frame pointer table, the steps, then the rings one
    // after another.
    const uint32_t stepBytes = static_cast<uint32_t>(moduleCount) * sizeof(runner_step_t);
    // 16 bytes per channel cover one ring pointer and one frame pointer where pointers are 8
    // bytes. The steps are rounded up to 16 bytes, and then come 4 bytes per sample. Two ring
    // channels and two single-block channels with a block of 128 need 2·256·4 + 2·128·4 = 3072
    // bytes of samples.
    runner->bufferBytes = channels * 16 + (stepBytes + 15u) / 16u * 16u;
    for (uint32_t c = 0; c < channels; ++c)
        runner->bufferBytes += lengthOf(runner, c) * 4;
    auto* area = static_cast<unsigned char*>(mem_alloc(runner->bufferBytes, kEngineSpace, kRunnerAlign));
    if (!area) {
        runner_destroy(runner);
        if (outOfMemory)
            *outOfMemory = true;
        return nullptr;
    }
    runner->channels = reinterpret_cast<float**>(area);
    runner->framePtrs = runner->channels + channels;
    runner->steps = reinterpret_cast<runner_step_t*>(runner->framePtrs + channels);
    runner->stepCount = planSteps(runner->steps, moduleCount, blockSize);
    // Buffers start at the same offset that was counted in the size above.
    auto* next = reinterpret_cast<float*>(area + channels * 16 + (stepBytes + 15u) / 16u * 16u);
    for (uint32_t c = 0; c < channels; ++c) {
        runner->channels[c] = next;
        next += lengthOf(runner, c);
    }
    // Zeroes every buffer and sets the read and write positions.
    runner_reset(runner);
    return runner;
}

void runner_destroy(chain_runner_t* runner)
{
    if (!runner)
        return;
    if (runner->channels)
        mem_free(runner->channels, kEngineSpace, runner->bufferBytes);
    mem_free(runner, kEngineSpace, sizeof(chain_runner_t));
}

void runner_reset(chain_runner_t* runner)
{
    for (uint32_t c = 0; c < runner->channelCount; ++c)
        std::memset(runner->channels[c], 0, sizeof(float) * lengthOf(runner, c));
    runner->readPos = 0;
    // writePos starts one block ahead of readPos. With a block of 128, the first 128 output
    // samples are the zeros set here.
    runner->writePos = runner->blockSize;
}

int32_t runner_run_block(chain_runner_t* runner, void* const* handles, uint32_t block)
{
    const uint32_t L = runner->blockSize;
    for (uint32_t n = 0; n < runner->stepCount; ++n) {
        const runner_step_t& step = runner->steps[n];
        const uint32_t f = step.frameSize;
        void* const* h = handles + step.first;
        for (uint32_t j = 0; j < step.calls; ++j) {
            // For block 1, frame j=2 with f=32, ring channels start at 128+64 = 192 and
            // single-block channels at 64.
            const uint32_t offset = block * L + j * f;
            for (uint32_t c = 0; c < runner->channelCount; ++c)
                runner->framePtrs[c] = runner->channels[c] + blockStart(runner, c, offset, j * f);
            AudioFrame frame{f, 0, runner->channelCount, runner->framePtrs};
            const int32_t status = step.triple ? step.triple(h[0], h[1], h[2], &frame)
                                   : step.pair ? step.pair(h[0], h[1], &frame)
                                               : step.process(h[0], &frame);
            // The first failing step ends the block; the steps after it do not run.
            if (status != 0)
                return 1;
            // A nonzero scaleExponent left by a step is undone by multiplying every channel by
            // 2^−exponent. An exponent of 3 scales by 0.125.
            if (frame.scaleExponent != 0) {
                const float scale = std::ldexp(1.0f, -frame.scaleExponent);
                for (uint32_t c = 0; c < runner->channelCount; ++c)
                    for (uint32_t k = 0; k < f; ++k)
                        runner->framePtrs[c][k] *= scale;
            }
        }
    }
    return 0;
}

int32_t runner_process(chain_runner_t* runner, void* const* handles, const float* const* in,
                       float* const* out, int32_t n)
{
    const uint32_t L = runner->blockSize;
    uint32_t pos = 0;
    const uint32_t total = n > 0 ? static_cast<uint32_t>(n) : 0;
    while (pos < total) {
        // The chunk is limited by the room left in the current block and by the host samples still
        // to copy. With a block of 128 and writePos 200: within is 72, room is 56, and 100 samples
        // left gives a chunk of 56.
        const uint32_t withinBlock = runner_within_block(runner, runner->writePos);
        const uint32_t room = L - withinBlock;
        const uint32_t chunk = room < total - pos ? room : total - pos;
        // Input channels are always ring channels, so they are written at the ring position.
        for (uint32_t c = 0; c < runner->inputCount; ++c)
            std::memcpy(runner->channels[c] + runner->writePos, in[c] + pos, sizeof(float) * chunk);
        for (uint32_t c = runner->inputCount; c < runner->channelCount; ++c)
            std::memset(runner->channels[c] + blockStart(runner, c, runner->writePos, withinBlock), 0,
                        sizeof(float) * chunk);
        // A block is run only when this chunk fills it. Its index is 1 when writePos lies in the
        // ring's second half. Output then reads the other half, which was processed on the
        // previous block.
        if (chunk == room && runner_run_block(runner, handles, runner->writePos >= L ? 1 : 0) != 0) {
            // The rest of this host block stays silent.
            for (uint32_t c = 0; c < runner->outputCount; ++c)
                std::memset(out[c] + pos, 0, sizeof(float) * (total - pos));
            return 1;
        }
        // Output channels are ring channels, read at readPos.
        for (uint32_t c = 0; c < runner->outputCount; ++c)
            std::memcpy(out[c] + pos, runner->channels[c] + runner->readPos, sizeof(float) * chunk);
        // chunk is at most a block: one wrap at most.
        runner->writePos += chunk;
        if (runner->writePos >= runner->ringLength)
            runner->writePos -= runner->ringLength;
        runner->readPos += chunk;
        if (runner->readPos >= runner->ringLength)
            runner->readPos -= runner->ringLength;
        pos += chunk;
    }
    return 0;
}
