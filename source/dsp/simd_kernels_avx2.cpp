// Eight lanes, compiled for AVX2 whatever the build's target: only called
// once the processor has been seen to support it. No FMA: every product is
// rounded before its sum, as in the scalar loops.
#include <immintrin.h>

#include "dsp/simd_kernels.h"

#define AVX2_KERNEL __attribute__((target("avx2")))

namespace {

// Each function carries its own target attribute, so only these bodies may use 256-bit
// instructions, and the rest of the build keeps its baseline.
AVX2_KERNEL void crossfadeAvx2(float* x, const float* s, const float* ramp, uint32_t n)
{
    const __m256 one = _mm256_set1_ps(1.0f);
    uint32_t k = 0;
    for (; k + 8 <= n; k += 8) {
        const __m256 r = _mm256_loadu_ps(ramp + k);
        const __m256 out = _mm256_mul_ps(_mm256_sub_ps(one, r), _mm256_loadu_ps(s + k));
        const __m256 in = _mm256_mul_ps(r, _mm256_loadu_ps(x + k));
        _mm256_storeu_ps(x + k, _mm256_add_ps(out, in));
    }
    for (; k < n; ++k)
        x[k] = (1.0f - ramp[k]) * s[k] + ramp[k] * x[k];
}

AVX2_KERNEL void crossfadeLineAvx2(float* x, const float* s, float u, float inc, uint32_t n)
{
    const __m256 one = _mm256_set1_ps(1.0f);
    const __m256 uv = _mm256_set1_ps(u);
    const __m256 iv = _mm256_set1_ps(inc);
    // Whole numbers below 2^24: the steps are exact.
    __m256 kv = _mm256_setr_ps(0.0f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f);
    const __m256 eight = _mm256_set1_ps(8.0f);
    uint32_t k = 0;
    for (; k + 8 <= n; k += 8) {
        // Lane j holds u + (k + j) * inc, clamped to 1. With u = 0.5 and inc = 0.25, the first
        // pass gives 0.5, 0.75, 1, 1, 1, 1, 1, 1.
        const __m256 r = _mm256_min_ps(_mm256_add_ps(uv, _mm256_mul_ps(kv, iv)), one);
        const __m256 out = _mm256_mul_ps(_mm256_sub_ps(one, r), _mm256_loadu_ps(s + k));
        const __m256 in = _mm256_mul_ps(r, _mm256_loadu_ps(x + k));
        _mm256_storeu_ps(x + k, _mm256_add_ps(out, in));
        // kv always holds k to k + 7 for the next pass, matching the tail's static_cast<float>(k)
        // without a conversion per lane.
        kv = _mm256_add_ps(kv, eight);
    }
    for (; k < n; ++k) {
        const float v = u + static_cast<float>(k) * inc;
        const float r = v > 1.0f ? 1.0f : v;
        x[k] = (1.0f - r) * s[k] + r * x[k];
    }
}

// The gain multiplies first, (gain * x) * m, in the scalar order. y may alias x, since each block
// is read before it is written.
AVX2_KERNEL void scaledProductAvx2(float* y, const float* x, const float* m, float gain, uint32_t n)
{
    const __m256 g = _mm256_set1_ps(gain);
    uint32_t k = 0;
    for (; k + 8 <= n; k += 8)
        _mm256_storeu_ps(y + k, _mm256_mul_ps(_mm256_mul_ps(g, _mm256_loadu_ps(x + k)), _mm256_loadu_ps(m + k)));
    for (; k < n; ++k)
        y[k] = (gain * x[k]) * m[k];
}

AVX2_KERNEL void hardClipAvx2(float* y, const float* x, float p, uint32_t n)
{
    const __m256 pv = _mm256_set1_ps(p);
    const __m256 hi = _mm256_set1_ps(1.0f);
    const __m256 lo = _mm256_set1_ps(-1.0f);
    const __m256 scale = _mm256_set1_ps(0.35f);
    uint32_t k = 0;
    for (; k + 8 <= n; k += 8) {
        const __m256 v = _mm256_mul_ps(pv, _mm256_loadu_ps(x + k));
        // min/max return their second operand for a NaN: v passes through.
        const __m256 c = _mm256_max_ps(lo, _mm256_min_ps(hi, v));
        _mm256_storeu_ps(y + k, _mm256_mul_ps(scale, c));
    }
    for (; k < n; ++k) {
        const float v = p * x[k];
        y[k] = 0.35f * (v < -1.0f ? -1.0f : (v > 1.0f ? 1.0f : v));
    }
}

// g holds one gain per group of eight samples, so a and x each span 8 * steps floats. With steps =
// 2, a[0..7] takes x[0..7] * g[0] and a[8..15] takes x[8..15] * g[1]. There is no tail, as every
// group fills one vector.
AVX2_KERNEL void mixStepsAvx2(float* a, const float* x, const float* g, uint32_t steps)
{
    for (uint32_t k = 0; k < steps; ++k) {
        const __m256 gk = _mm256_set1_ps(g[k]);
        float* ak = a + 8 * k;
        _mm256_storeu_ps(ak, _mm256_add_ps(_mm256_loadu_ps(ak), _mm256_mul_ps(_mm256_loadu_ps(x + 8 * k), gk)));
    }
}

AVX2_KERNEL void mixStepsFirstAvx2(float* a, const float* x, const float* g, uint32_t steps)
{
    const __m256 zero = _mm256_setzero_ps();
    for (uint32_t k = 0; k < steps; ++k) {
        const __m256 gk = _mm256_set1_ps(g[k]);
        // Adding zero, rather than storing the product alone, turns a product of -0 into +0, as
        // the scalar 0 + x * g does, so the bits match.
        _mm256_storeu_ps(a + 8 * k, _mm256_add_ps(zero, _mm256_mul_ps(_mm256_loadu_ps(x + 8 * k), gk)));
    }
}

AVX2_KERNEL void mixStepsFirstPairAvx2(float* a, const float* x, const float* g, const float* y, const float* h,
                                       uint32_t steps)
{
    const __m256 zero = _mm256_setzero_ps();
    for (uint32_t k = 0; k < steps; ++k) {
        // The sum runs in the order (0 + x g) + y h, as mixStepsFirst followed by mixSteps would
        // give. Both groups are loaded before a's store, so a may be x or y.
        const __m256 first = _mm256_add_ps(zero, _mm256_mul_ps(_mm256_loadu_ps(x + 8 * k), _mm256_set1_ps(g[k])));
        const __m256 second = _mm256_mul_ps(_mm256_loadu_ps(y + 8 * k), _mm256_set1_ps(h[k]));
        _mm256_storeu_ps(a + 8 * k, _mm256_add_ps(first, second));
    }
}

const SimdKernels kAvx2 = {crossfadeAvx2,   crossfadeLineAvx2,    scaledProductAvx2,    hardClipAvx2,
                           mixStepsAvx2,    mixStepsFirstAvx2,    mixStepsFirstPairAvx2};

} // namespace

const SimdKernels& simdKernelsAvx2()
{
    return kAvx2;
}
