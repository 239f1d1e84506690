// The host's bypass switch of the VST faces: one parameter after the nine,
// owned by the processor and the controller, never by the engine, the slots
// or the state.
#pragma once

#include <pluginterfaces/vst/vsttypes.h>

namespace Steinberg {
namespace HelloWorld {

constexpr Vst::ParamID kBypassParamId = 9;

} // namespace HelloWorld
} // namespace Steinberg
