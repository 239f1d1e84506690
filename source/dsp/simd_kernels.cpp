#include "dsp/simd_kernels.h"

// Eight-float vectors only ever pass between functions inlined into ones
// built for AVX2: no call crosses the ABI this warns about.
#pragma GCC diagnostic ignored "-Wpsabi"

#include "dsp/sample_math.h"

namespace {

// Each kernel once, over lanes of type V with a float tail: the scalar
// version is the same source with V = float.
template <typename V>
SAMPLE_INLINE void crossfadeOver(float* x, const float* s, const float* ramp, uint32_t n)
{
    uint32_t k = 0;
    for (; k + kLanes<V> <= n; k += kLanes<V>)
        storeAt(x + k, crossfade(loadAt<V>(ramp + k), loadAt<V>(s + k), loadAt<V>(x + k)));
    for (; k < n; ++k)
        x[k] = crossfade(ramp[k], s[k], x[k]);
}

template <typename V>
SAMPLE_INLINE void crossfadeLineOver(float* x, const float* s, float u, float inc, uint32_t n)
{
    // Whole numbers below 2^24: every position is the exact u + k x inc.
    V index = splat<V>(0.0f);
    if constexpr (kLanes<V> > 1)
        for (uint32_t i = 0; i < kLanes<V>; ++i)
            index[i] = static_cast<float>(i);
    const V uv = splat<V>(u);
    const V iv = splat<V>(inc);
    uint32_t k = 0;
    for (; k + kLanes<V> <= n; k += kLanes<V>) {
        const V r = fadePosition(uv + (index + static_cast<float>(k)) * iv);
        storeAt(x + k, crossfade(r, loadAt<V>(s + k), loadAt<V>(x + k)));
    }
    for (; k < n; ++k)
        x[k] = crossfade(fadePosition(u + static_cast<float>(k) * inc), s[k], x[k]);
}

template <typename V>
SAMPLE_INLINE void scaledProductOver(float* y, const float* x, const float* m, float gain, uint32_t n)
{
    uint32_t k = 0;
    for (; k + kLanes<V> <= n; k += kLanes<V>)
        storeAt(y + k, scaledProduct(splat<V>(gain), loadAt<V>(x + k), loadAt<V>(m + k)));
    for (; k < n; ++k)
        y[k] = scaledProduct(gain, x[k], m[k]);
}

template <typename V>
SAMPLE_INLINE void hardClipOver(float* y, const float* x, float p, uint32_t n)
{
    uint32_t k = 0;
    for (; k + kLanes<V> <= n; k += kLanes<V>)
        storeAt(y + k, hardClip(splat<V>(p), loadAt<V>(x + k)));
    for (; k < n; ++k)
        y[k] = hardClip(p, x[k]);
}

// The gain matrix's steps of eight samples under one gain: the sum onto a,
// the first term (0 + x g) or the first two.
template <typename V>
SAMPLE_INLINE void mixStepsOver(float* a, const float* x, const float* g, uint32_t steps)
{
    for (uint32_t k = 0; k < steps; ++k)
        for (uint32_t j = 0; j < 8; j += kLanes<V>)
            storeAt(a + 8 * k + j, loadAt<V>(a + 8 * k + j) + loadAt<V>(x + 8 * k + j) * g[k]);
}

template <typename V>
SAMPLE_INLINE void mixStepsFirstOver(float* a, const float* x, const float* g, uint32_t steps)
{
    for (uint32_t k = 0; k < steps; ++k)
        for (uint32_t j = 0; j < 8; j += kLanes<V>)
            storeAt(a + 8 * k + j, splat<V>(0.0f) + loadAt<V>(x + 8 * k + j) * g[k]);
}

template <typename V>
SAMPLE_INLINE void mixStepsFirstPairOver(float* a, const float* x, const float* g, const float* y, const float* h,
                                         uint32_t steps)
{
    for (uint32_t k = 0; k < steps; ++k)
        for (uint32_t j = 0; j < 8; j += kLanes<V>) {
            const uint32_t t = 8 * k + j;
            storeAt(a + t, (splat<V>(0.0f) + loadAt<V>(x + t) * g[k]) + loadAt<V>(y + t) * h[k]);
        }
}

// One table per level, each entry the kernel above compiled for its set.
#define KERNEL_TABLE(Level, V, Target, Shared)                                                                          \
    Target void crossfade##Level(float* x, const float* s, const float* ramp, uint32_t n)                     \
    {                                                                                                          \
        crossfadeOver<V>(x, s, ramp, n);                                                                       \
    }                                                                                                          \
    Target void crossfadeLine##Level(float* x, const float* s, float u, float inc, uint32_t n)                \
    {                                                                                                          \
        crossfadeLineOver<V>(x, s, u, inc, n);                                                                 \
    }                                                                                                          \
    Target void scaledProduct##Level(float* y, const float* x, const float* m, float gain, uint32_t n)        \
    {                                                                                                          \
        scaledProductOver<V>(y, x, m, gain, n);                                                                \
    }                                                                                                          \
    Target void hardClip##Level(float* y, const float* x, float p, uint32_t n)                                \
    {                                                                                                          \
        hardClipOver<V>(y, x, p, n);                                                                           \
    }                                                                                                          \
    Target void mixSteps##Level(float* a, const float* x, const float* g, uint32_t steps)                     \
    {                                                                                                          \
        mixStepsOver<V>(a, x, g, steps);                                                                       \
    }                                                                                                          \
    Target void mixStepsFirst##Level(float* a, const float* x, const float* g, uint32_t steps)                \
    {                                                                                                          \
        mixStepsFirstOver<V>(a, x, g, steps);                                                                  \
    }                                                                                                          \
    Target void mixStepsFirstPair##Level(float* a, const float* x, const float* g, const float* y,            \
                                         const float* h, uint32_t steps)                                       \
    {                                                                                                          \
        mixStepsFirstPairOver<V>(a, x, g, y, h, steps);                                                        \
    }                                                                                                          \
    const SimdKernels k##Level = {crossfade##Level, crossfadeLine##Level,  scaledProduct##Level,              \
                                  hardClip##Level,  mixSteps##Level,       mixStepsFirst##Level,              \
                                  mixStepsFirstPair##Level, Shared};

// The reference stays one value at a time, so that the tests compare the
// wide versions with plain arithmetic.
KERNEL_TABLE(Scalar, float, __attribute__((optimize("no-tree-vectorize"))), false)
// SSE2 is part of every x86-64 processor.
KERNEL_TABLE(Sse2, __m128, , true)
// Only called once the processor has been seen to support it. No FMA: every
// product is rounded before its sum, as in the scalar loops.
KERNEL_TABLE(Avx2, Floats8, __attribute__((target("avx2"))), true)

SimdLevel detect()
{
    __builtin_cpu_init();
    // Also false where the system does not save the AVX-512 registers.
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl"))
        return SimdLevel::Avx512;
    if (__builtin_cpu_supports("avx2"))
        return SimdLevel::Avx2;
    if (__builtin_cpu_supports("sse2"))
        return SimdLevel::Sse2;
    return SimdLevel::Scalar;
}

const SimdKernels* const kTables[] = {&kScalar, &kSse2, &kAvx2};

// Scalar until the library's initialisation has looked at the processor,
// before any module runs; afterwards only the tests change it.
SimdLevel gSupported = SimdLevel::Scalar;
SimdLevel gLevel = SimdLevel::Scalar;

struct Dispatch {
    Dispatch()
    {
        gSupported = detect();
        gLevel = gSupported;
    }
};
const Dispatch gDispatch;

} // namespace

const SimdKernels& simdKernels()
{
    return *forLevel(kTables);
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
    return true;
}
