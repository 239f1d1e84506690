// Text between the VST 3 side (UTF-16) and VST 2 hosts (bytes in buffers of
// fixed, often tiny, size).
#pragma once

#include <cstddef>
#include <string>

#include <pluginterfaces/base/ftypes.h>
#include <pluginterfaces/vst/vsttypes.h>

namespace Steinberg {
namespace Vst {

std::string vst2ToUtf8(const char16* text, size_t maxUnits);
// ASCII and two- and three-byte sequences are enough for host texts.
void vst2ToUtf16(const char* text, String128 out);
// Copies at most size - 1 bytes, never cutting a UTF-8 sequence, and terminates.
void vst2CopyText(const std::string& text, char* to, size_t size);
// "1.2.3" -> 1230, the VST 2 convention for version numbers.
int32 vst2VersionNumber(const char* text);
// The parameter-name buffer a host is documented to pass, by its product
// string; the historic eight bytes for every other host.
size_t vst2ParamNameSize(const char* hostProduct);

} // namespace Vst
} // namespace Steinberg
