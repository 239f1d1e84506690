// The plug-in's LV2 ports, in the order of its description. The control
// inputs come in the order of the host parameter ids, Preset and Save left
// out: a slot is loaded by the UI writing its values to these ports.
#pragma once

#include <cstdint>

class CParamSpec;

namespace trumblex44_lv2 {

enum Port : uint32_t {
    kMix,
    kIntensity,
    kVolume,
    kResN,
    kResW,
    kFrequency,
    kModel,
    kEnabled,
    kLatency,
    kInLeft,
    kInRight,
    kOutLeft,
    kOutRight,
    kControl,
    kNotify,
    kPortCount
};

constexpr uint32_t kControlPortCount = kModel + 1;

// The short id of the parameter behind each control input.
constexpr const char* kControlShortIds[kControlPortCount] = {"Bal1", "GainIn1", "GainOut1", "Att1",
                                                             "Rel1", "Freq1",   "Model1"};

// The parameter record and host id behind each control input; false when
// the registry lacks one.
bool bindControlPorts(const CParamSpec* specs[kControlPortCount], int32_t paramIds[kControlPortCount]);

} // namespace trumblex44_lv2
