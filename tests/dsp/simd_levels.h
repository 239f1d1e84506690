// The instruction-set levels as test parameters: every level is named in the
// tests it runs, and a level the processor lacks is skipped, not passed.
#pragma once

#include <gtest/gtest.h>

#include "dsp/simd_kernels.h"

inline const char* levelName(SimdLevel level)
{
    switch (level) {
    case SimdLevel::Scalar:
        return "Scalar";
    case SimdLevel::Sse2:
        return "Sse2";
    case SimdLevel::Avx2:
        return "Avx2";
    }
    return "Unknown";
}

inline auto everyLevel()
{
    return ::testing::Values(SimdLevel::Scalar, SimdLevel::Sse2, SimdLevel::Avx2);
}
