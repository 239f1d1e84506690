// The voice-like input both bench programs play: two partials with a slow
// amplitude swing, at 44.1 kHz.
#pragma once

#include <cmath>
#include <cstddef>
#include <vector>

inline std::vector<float> testSignal(size_t n, float phase)
{
    std::vector<float> s(n);
    for (size_t i = 0; i < n; ++i) {
        const float t = static_cast<float>(i) / 44100.0f;
        s[i] = 0.3f * (0.6f + 0.4f * std::sin(6.2831853f * 3.0f * t))
               * (std::sin(6.2831853f * 180.0f * t + phase) + 0.4f * std::sin(6.2831853f * 900.0f * t));
    }
    return s;
}
