// The names the LV2 face is known by. Hosts store them in sessions and
// filter-chain configs: they never change once released.
#pragma once

#define TRUMBLEX44_LV2_PREFIX "https://trumblex44.invalid/lv2/"

namespace trumblex44_lv2 {

constexpr const char* kPluginUri = TRUMBLEX44_LV2_PREFIX "plugin";
constexpr const char* kUiUri = TRUMBLEX44_LV2_PREFIX "ui";
// The component state, the same bytes the VST 3 face stores.
constexpr const char* kStateKey = TRUMBLEX44_LV2_PREFIX "state#component";
// Messages between the UI and the DSP on the optional atom ports.
constexpr const char* kSlotStore = TRUMBLEX44_LV2_PREFIX "slots#store";
constexpr const char* kSlotRequest = TRUMBLEX44_LV2_PREFIX "slots#request";
constexpr const char* kSlotContents = TRUMBLEX44_LV2_PREFIX "slots#contents";
constexpr const char* kSlotNumber = TRUMBLEX44_LV2_PREFIX "slots#number";
constexpr const char* kSlotValues = TRUMBLEX44_LV2_PREFIX "slots#values";

} // namespace trumblex44_lv2
