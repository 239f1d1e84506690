// The VST 2 binary interface, from the fst-dev header, plus the few values
// that header leaves unnamed.
#pragma once

#include <pluginterfaces/base/futils.h>

// fst.h prints a #warning for every constant of unknown origin when it sees a
// GNU compiler; hide the compiler from it while it is read.
#pragma push_macro("__GNUC__")
#pragma push_macro("__clang__")
#undef __GNUC__
#undef __clang__
#include <pluginterfaces/fst/fst.h>
#pragma pop_macro("__clang__")
#pragma pop_macro("__GNUC__")

namespace Steinberg {
namespace Vst {
namespace Vst2Abi {

// Opcodes and flags that fst.h marks as unknown (its placeholders are not the
// values hosts send).
constexpr int kEffGetTailSize = 52;
constexpr int kPinIsActive = 1 << 0;
constexpr int kPinIsStereo = 1 << 1;

// Text limits hosts rely on. Parameter texts get more than the historic
// eight bytes: hosts hand bigger buffers, and "Frequency" would not fit.
constexpr int kParamTextSize = 24;
constexpr int kEffectNameSize = 32;
constexpr int kVendorTextSize = 64;
constexpr int kProgramNameSize = 24;
constexpr int kPinLabelSize = 64;
constexpr int kPinShortLabelSize = 8;

// Hosts of the 2.4 interface know a larger effect record than fst.h spells
// out; the tail stays zero.
constexpr int kEffectRecordReserve = 56;

} // namespace Vst2Abi
} // namespace Vst
} // namespace Steinberg
