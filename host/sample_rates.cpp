#include "sample_rates.h"

#include <cstdio>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace host {

std::string refused_rate_text(IAudioProcessor* processor, double rate, int32 maxSamples, const std::string& within)
{
    static const double kCommonRates[] = {8000,  11025, 16000,  22050,  24000,  32000,  44100,
                                          48000, 88200, 96000, 176400, 192000, 352800, 384000};
    double lowest = 0, highest = 0;
    for (double common : kCommonRates) {
        ProcessSetup setup = {kRealtime, kSample32, maxSamples, common};
        if (processor->setupProcessing(setup) != kResultOk)
            continue;
        if (lowest == 0)
            lowest = common;
        highest = common;
    }
    char text[160];
    if (lowest == 0 || (rate >= lowest && rate <= highest))
        std::snprintf(text, sizeof text, "the plug-in refused to process at %.0f Hz%s", rate, within.c_str());
    else
        std::snprintf(text, sizeof text, "the plug-in does not run at %.0f Hz; it runs at %.0f to %.0f Hz", rate,
                      lowest, highest);
    return text;
}

} // namespace host
