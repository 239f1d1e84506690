#include "sdk/vst2_chunk.h"

#include <cstring>
#include <new>

namespace Steinberg {
namespace Vst {

namespace {

void writeLe64(char* to, uint64 value)
{
    for (int i = 0; i < 8; ++i)
        to[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

uint64 readLe64(const unsigned char* from)
{
    uint64 value = 0;
    for (int i = 7; i >= 0; --i)
        value = (value << 8) | from[i];
    return value;
}

} // namespace

bool vst2WriteChunk(const void* component, size_t componentSize, const void* controller, size_t controllerSize,
                    std::vector<char>& chunk)
{
    try {
        chunk.assign(kVst2ChunkHeaderSize + componentSize + controllerSize, 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    writeLe64(chunk.data(), componentSize);
    writeLe64(chunk.data() + 8, controllerSize);
    if (componentSize > 0)
        std::memcpy(chunk.data() + kVst2ChunkHeaderSize, component, componentSize);
    if (controllerSize > 0)
        std::memcpy(chunk.data() + kVst2ChunkHeaderSize + componentSize, controller, controllerSize);
    return true;
}

bool vst2ReadChunk(const void* data, int64 size, size_t componentSize, size_t controllerSize, Vst2ChunkParts& parts)
{
    if (!data || size < static_cast<int64>(kVst2ChunkHeaderSize))
        return false;
    const auto* bytes = static_cast<const unsigned char*>(data);
    const uint64 body = static_cast<uint64>(size) - kVst2ChunkHeaderSize;
    const uint64 headerComponent = readLe64(bytes);
    const uint64 headerController = readLe64(bytes + 8);
    if (headerComponent != componentSize || headerController != controllerSize
        || body != static_cast<uint64>(componentSize) + controllerSize)
        return false;
    parts.component = bytes + kVst2ChunkHeaderSize;
    parts.componentSize = componentSize;
    parts.controller = parts.component + componentSize;
    parts.controllerSize = controllerSize;
    return true;
}

} // namespace Vst
} // namespace Steinberg
