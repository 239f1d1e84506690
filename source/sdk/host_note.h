// A short note a host face has for the editor about how it runs the plug-in,
// such as a sample rate it could not refuse. Asked of the host context the
// controller was given.
#pragma once

#include <pluginterfaces/base/funknown.h>

namespace Steinberg {
namespace Vst {

class IHostNote : public FUnknown {
public:
    // UTF-8, cut to fit size bytes; kResultFalse and empty when there is none.
    virtual tresult PLUGIN_API getNote(char8* text, int32 size) = 0;

    // Defined here: the editor and the wrapper each take it from the header.
    inline static const FUID iid{0x6B1F2C47, 0x3A9E4D15, 0x8C2B7E60, 0x1D4F93A8};
};

} // namespace Vst
} // namespace Steinberg
