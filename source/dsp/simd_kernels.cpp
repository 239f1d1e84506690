#include "dsp/simd_kernels.h"

namespace {

// The reference: kept scalar, so that the tests compare the wide versions
// with plain one-at-a-time arithmetic.
#define SCALAR_KERNEL __attribute__((optimize("no-tree-vectorize")))

SCALAR_KERNEL void crossfadeScalar(float* x, const float* s, const float* ramp, uint32_t n)
{
    for (uint32_t k = 0; k < n; ++k)
        x[k] = (1.0f - ramp[k]) * s[k] + ramp[k] * x[k];
}

SCALAR_KERNEL void crossfadeLineScalar(float* x, const float* s, float u, float inc, uint32_t n)
{
    for (uint32_t k = 0; k < n; ++k) {
        const float v = u + static_cast<float>(k) * inc;
        const float r = v > 1.0f ? 1.0f : v;
        x[k] = (1.0f - r) * s[k] + r * x[k];
    }
}

SCALAR_KERNEL void scaledProductScalar(float* y, const float* x, const float* m, float gain, uint32_t n)
{
    for (uint32_t k = 0; k < n; ++k)
        y[k] = (gain * x[k]) * m[k];
}

SCALAR_KERNEL void hardClipScalar(float* y, const float* x, float p, uint32_t n)
{
    for (uint32_t k = 0; k < n; ++k) {
        const float v = p * x[k];
        y[k] = 0.35f * (v < -1.0f ? -1.0f : (v > 1.0f ? 1.0f : v));
    }
}

SCALAR_KERNEL void mixStepsScalar(float* a, const float* x, const float* g, uint32_t steps)
{
    for (uint32_t k = 0; k < steps; ++k)
        for (uint32_t j = 0; j < 8; ++j)
            a[8 * k + j] += x[8 * k + j] * g[k];
}

SCALAR_KERNEL void mixStepsFirstScalar(float* a, const float* x, const float* g, uint32_t steps)
{
    for (uint32_t k = 0; k < steps; ++k)
        for (uint32_t j = 0; j < 8; ++j)
            a[8 * k + j] = 0.0f + x[8 * k + j] * g[k];
}

SCALAR_KERNEL void mixStepsFirstPairScalar(float* a, const float* x, const float* g, const float* y,
                                           const float* h, uint32_t steps)
{
    for (uint32_t k = 0; k < steps; ++k)
        for (uint32_t j = 0; j < 8; ++j)
            a[8 * k + j] = (0.0f + x[8 * k + j] * g[k]) + y[8 * k + j] * h[k];
}

const SimdKernels kScalar = {crossfadeScalar, crossfadeLineScalar, scaledProductScalar, hardClipScalar, mixStepsScalar,
                             mixStepsFirstScalar, mixStepsFirstPairScalar};

SimdLevel detect()
{
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2"))
        return SimdLevel::Avx2;
    if (__builtin_cpu_supports("sse2"))
        return SimdLevel::Sse2;
    return SimdLevel::Scalar;
}

const SimdKernels& tableOf(SimdLevel level)
{
    switch (level) {
    case SimdLevel::Avx2:
        return simdKernelsAvx2();
    case SimdLevel::Sse2:
        return simdKernelsSse2();
    case SimdLevel::Scalar:
        break;
    }
    return kScalar;
}

// Scalar until the library's initialisation has looked at the processor,
// before any module runs; afterwards only the tests change it.
SimdLevel gSupported = SimdLevel::Scalar;
SimdLevel gLevel = SimdLevel::Scalar;
const SimdKernels* gKernels = &kScalar;

struct Dispatch {
    Dispatch()
    {
        gSupported = detect();
        gLevel = gSupported;
        gKernels = &tableOf(gSupported);
    }
};
const Dispatch gDispatch;

} // namespace

const SimdKernels& simdKernelsScalar()
{
    return kScalar;
}

const SimdKernels& simdKernels()
{
    return *gKernels;
}

SimdLevel simdLevel()
{
    return gLevel;
}

SimdLevel simdLevelSupported()
{
    return gSupported;
}

bool forceSimdLevel(SimdLevel level)
{
    if (static_cast<int32_t>(level) > static_cast<int32_t>(gSupported) || static_cast<int32_t>(level) < 0)
        return false;
    gLevel = level;
    gKernels = &tableOf(level);
    return true;
}
