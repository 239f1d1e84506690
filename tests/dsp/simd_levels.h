// The instruction-set levels as test parameters: every level is named in the
// tests it runs, and a level the processor lacks is skipped, not passed.
#pragma once

#include <tuple>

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
    case SimdLevel::Avx512:
        return "Avx512";
    }
    return "Unknown";
}

inline auto everyLevel()
{
    return ::testing::Values(SimdLevel::Scalar, SimdLevel::Sse2, SimdLevel::Avx2, SimdLevel::Avx512);
}

inline SimdLevel levelOf(SimdLevel level)
{
    return level;
}

template <typename... Rest>
SimdLevel levelOf(const std::tuple<SimdLevel, Rest...>& param)
{
    return std::get<0>(param);
}

// A test on the level its parameter names (alone or first of a tuple): that
// level for the test, the processor's own afterwards.
template <typename Param>
class OnLevel : public ::testing::TestWithParam<Param> {
protected:
    void SetUp() override
    {
        if (!forceSimdLevel(level()))
            GTEST_SKIP() << levelName(level()) << " is not supported by this processor";
        ASSERT_EQ(simdLevel(), level());
    }
    void TearDown() override { forceSimdLevel(simdLevelSupported()); }
    SimdLevel level() const { return levelOf(this->GetParam()); }
};
