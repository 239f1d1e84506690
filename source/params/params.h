// The nine host parameter records, built by static initialisation.
#pragma once

#include "params/param_spec.h"

CParamSpec& paramMix();
CParamSpec& paramIntensity();
CParamSpec& paramVolume();
CParamSpec& paramResN();
CParamSpec& paramResW();
CParamSpec& paramFrequency();
CParamSpec& paramPreset();
CParamSpec& paramSave();
CParamSpec& paramModel();
