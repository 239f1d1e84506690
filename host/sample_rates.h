// The sample rates the plug-in's modules run at. A host learns that a rate is
// outside them only from the plug-in refusing setupProcessing; this names the
// range in the message the user sees.
#pragma once

#include <cstdio>
#include <string>

namespace host {

constexpr double kLowestRate = 8000.0;
constexpr double kHighestRate = 192000.0;

inline bool rate_in_range(double rate)
{
    return rate >= kLowestRate && rate <= kHighestRate;
}

// "the plug-in does not run at 4000 Hz; it runs at 8000 to 192000 Hz"
inline std::string unsupported_rate_text(double rate)
{
    char text[128];
    std::snprintf(text, sizeof text, "the plug-in does not run at %.0f Hz; it runs at %.0f to %.0f Hz", rate,
                  kLowestRate, kHighestRate);
    return text;
}

} // namespace host
