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
constexpr int kEffIdle = 53;
constexpr int kEffGetParameterProperties = 56;
constexpr int kEffSetBypass = 44;
constexpr int kEffBeginSetProgram = 67;
constexpr int kEffEndSetProgram = 68;
constexpr int kPinIsActive = 1 << 0;
constexpr int kPinIsStereo = 1 << 1;

// Text limits hosts rely on. Parameter texts keep to the historic eight
// bytes: hosts allocate exactly that.
constexpr int kParamTextSize = 8;
constexpr int kProductTextSize = 64;
constexpr int kEffectNameSize = 32;
constexpr int kVendorTextSize = 64;
constexpr int kProgramNameSize = 24;
constexpr int kPinLabelSize = 64;
constexpr int kPinShortLabelSize = 8;

// What effGetParameterProperties fills in; fst.h does not spell it out.
struct ParameterProperties {
    float stepFloat;
    float smallStepFloat;
    float largeStepFloat;
    char label[kPinLabelSize];
    int32 flags;
    int32 minInteger;
    int32 maxInteger;
    int32 stepInteger;
    int32 largeStepInteger;
    char shortLabel[kPinShortLabelSize];
    int16 displayIndex;
    int16 category;
    int16 numParametersInCategory;
    int16 reserved;
    char categoryLabel[24];
    char future[16];
};
static_assert(sizeof(ParameterProperties) == 152, "the host's layout");

// Hosts of the 2.4 interface know a larger effect record than fst.h spells
// out; the tail stays zero.
constexpr int kEffectRecordReserve = 56;

} // namespace Vst2Abi
} // namespace Vst
} // namespace Steinberg
