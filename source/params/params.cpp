#include "params/params.h"

namespace {

const float kMixPresets[] = {0.8f, 0.7f, 0.75f, 1.0f};
const float kIntensityPresets[] = {3.0f, 9.0f, 0.0f, 2.0f};
const float kVolumePresets[] = {-4.0f, -3.0f, 0.0f, 0.0f};
const float kResNPresets[] = {1000.0f, 500.0f, 75.0f, 1000.0f};
const float kResWPresets[] = {60.0f, 64.0f, 47.0f, 345.0f};
const float kFrequencyPresets[] = {150.0f, 110.0f, 30.0f, 225.0f};
const float kPresetPresets[] = {1.0f};
const float kSavePresets[] = {0.0f};
const float kModelPresets[] = {0.0f, 1.0f, 3.0f, 4.0f};

CParamSpec gMix(0.0f, 1.0f, 0.0125f, kMixPresets, 4, "Mix", "Bal1", "", false);
CParamSpec gIntensity(-20.0f, 20.0f, 1.0f, kIntensityPresets, 4, "Intensity", "GainIn1", "dB", false);
CParamSpec gVolume(-20.0f, 20.0f, 1.0f, kVolumePresets, 4, "Volume", "GainOut1", "dB", false);
CParamSpec gResN(1.0f, 1000.0f, 1.0f, kResNPresets, 4, "Res N", "Att1", "ms", true);
CParamSpec gResW(1.0f, 1000.0f, 1.0f, kResWPresets, 4, "Res W", "Rel1", "ms", true);
CParamSpec gFrequency(1.0f, 1000.0f, 1.0f, kFrequencyPresets, 4, "Frequency", "Freq1", "us", true);
CParamSpec gPreset(1.0f, 4.0f, 1.0f, kPresetPresets, 1, "Preset", "Preset", "", false);
CParamSpec gSave(0.0f, 1.0f, 1.0f, kSavePresets, 1, "Save", "Save", "", false);
CParamSpec gModel(0.0f, 4.0f, 1.0f, kModelPresets, 4, "Model", "Model1", "", false);

} // namespace

CParamSpec& paramMix() { return gMix; }
CParamSpec& paramIntensity() { return gIntensity; }
CParamSpec& paramVolume() { return gVolume; }
CParamSpec& paramResN() { return gResN; }
CParamSpec& paramResW() { return gResW; }
CParamSpec& paramFrequency() { return gFrequency; }
CParamSpec& paramPreset() { return gPreset; }
CParamSpec& paramSave() { return gSave; }
CParamSpec& paramModel() { return gModel; }
