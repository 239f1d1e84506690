// The sample rates the plug-in runs at, as a host learns them: from the
// set-ups it refuses. The range goes into the message the user sees.
#pragma once

#include <string>

#include <pluginterfaces/vst/ivstaudioprocessor.h>

namespace host {

// Why processing could not start at rate: "the plug-in does not run at 4000
// Hz; it runs at 8000 to 192000 Hz" when the rate is outside the common rates
// the processor accepts, else "the plug-in refused to process at 48000 Hz"
// and what follows. The processor must be inactive; it is asked to set up at
// each common rate in turn.
std::string refused_rate_text(Steinberg::Vst::IAudioProcessor* processor, double rate,
                              Steinberg::int32 maxSamples, const std::string& within = std::string());

} // namespace host
