// The images linked into the library, looked up by resource name.
#pragma once

#include <cstddef>
#include <cstdint>

namespace VSTGUI {

struct EmbeddedResource {
    const char* name;
    const uint8_t* data;
    size_t size;
};

// Null when no resource of that name is linked in.
const EmbeddedResource* findEmbeddedResource(const char* name);

} // namespace VSTGUI
