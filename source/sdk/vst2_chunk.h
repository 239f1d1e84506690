// The wrapper's chunk: component state size and controller state size
// (little-endian 64-bit each), then the two states.
#pragma once

#include <cstddef>
#include <vector>

#include <pluginterfaces/base/ftypes.h>

namespace Steinberg {
namespace Vst {

constexpr size_t kVst2ChunkHeaderSize = 16;

// Fills chunk; false when it cannot be allocated.
bool vst2WriteChunk(const void* component, size_t componentSize, const void* controller, size_t controllerSize,
                    std::vector<char>& chunk);

struct Vst2ChunkParts {
    const unsigned char* component;
    size_t componentSize;
    const unsigned char* controller;
    size_t controllerSize;
};

// The two states of a chunk whose header matches its size and whose states
// have exactly the expected sizes; false for anything else.
bool vst2ReadChunk(const void* data, int64 size, size_t componentSize, size_t controllerSize, Vst2ChunkParts& parts);

} // namespace Vst
} // namespace Steinberg
