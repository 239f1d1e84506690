// Cuts the host's stream into fixed blocks and runs every module once per
// frame in chain order, in place on the engine channels.
#pragma once

#include <cstdint>

#include "dsp/shared_pass.h"

// One call of a block: a module on its own, or neighbours that share a pass.
struct runner_step_t {
    int32_t first;       // chain position
    uint32_t frameSize;
    uint32_t calls;      // frames of that size in a block
    int32_t (*process)(void* handle, AudioFrame* frame);
    shared_pass_fxn pair;
    shared_triple_fxn triple;
};

struct chain_runner_t {
    float** channels;   // one ring per engine channel
    float** framePtrs;  // rewritten before every module call
    runner_step_t* steps;  // the chain's calls, worked out once
    uint32_t stepCount;
    uint32_t inputCount;
    uint32_t channelCount;
    uint32_t outputCount;
    uint32_t blockSize;
    uint32_t readPos;
    uint32_t writePos;
    uint32_t ringLength;
    uint32_t bufferBytes;  // size of the one allocation behind the tables and rings
};

// Null when the registered frame sizes leave no common block, or when memory
// runs out (then *outOfMemory, if given, is set).
chain_runner_t* runner_create(bool* outOfMemory = nullptr);
void runner_destroy(chain_runner_t* runner);
void runner_reset(chain_runner_t* runner);
// 0, or 1 when a module failed (the rest of the host block is then silent).
int32_t runner_process(chain_runner_t* runner, void* const* handles, const float* const* in,
                       float* const* out, int32_t n);
int32_t runner_run_block(chain_runner_t* runner, void* const* handles, uint32_t block);
// Where a ring position lies within its block. The rings hold two blocks,
// so this needs no division.
inline uint32_t runner_within_block(const chain_runner_t* runner, uint32_t position)
{
    return position >= runner->blockSize ? position - runner->blockSize : position;
}
