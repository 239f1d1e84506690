// Four lanes; SSE2 is part of every x86-64 processor.
#include <emmintrin.h>

#include "dsp/simd_kernels.h"

namespace {

// The same blend as the wider kernels, four samples per pass. The two products are rounded
// separately and x is read before each store, so the result matches the scalar tail bit for bit
// and may overwrite x.
void crossfadeSse2(float* x, const float* s, const float* ramp, uint32_t n)
{
    const __m128 one = _mm_set1_ps(1.0f);
    uint32_t k = 0;
    for (; k + 4 <= n; k += 4) {
        const __m128 r = _mm_loadu_ps(ramp + k);
        const __m128 out = _mm_mul_ps(_mm_sub_ps(one, r), _mm_loadu_ps(s + k));
        const __m128 in = _mm_mul_ps(r, _mm_loadu_ps(x + k));
        _mm_storeu_ps(x + k, _mm_add_ps(out, in));
    }
    for (; k < n; ++k)
        x[k] = (1.0f - ramp[k]) * s[k] + ramp[k] * x[k];
}

void crossfadeLineSse2(float* x, const float* s, float u, float inc, uint32_t n)
{
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 uv = _mm_set1_ps(u);
    const __m128 iv = _mm_set1_ps(inc);
    // Whole numbers below 2^24: the steps are exact.
    __m128 kv = _mm_setr_ps(0.0f, 1.0f, 2.0f, 3.0f);
    const __m128 four = _mm_set1_ps(4.0f);
    uint32_t k = 0;
    for (; k + 4 <= n; k += 4) {
        // The four lanes' positions, u + (k + j) * inc, are clamped to 1. kv is moved on by four
        // after each pass, so it always holds the indices k to k + 3.
        const __m128 r = _mm_min_ps(_mm_add_ps(uv, _mm_mul_ps(kv, iv)), one);
        const __m128 out = _mm_mul_ps(_mm_sub_ps(one, r), _mm_loadu_ps(s + k));
        const __m128 in = _mm_mul_ps(r, _mm_loadu_ps(x + k));
        _mm_storeu_ps(x + k, _mm_add_ps(out, in));
        kv = _mm_add_ps(kv, four);
    }
    for (; k < n; ++k) {
        const float v = u + static_cast<float>(k) * inc;
        const float r = v > 1.0f ? 1.0f : v;
        x[k] = (1.0f - r) * s[k] + r * x[k];
    }
}

// The operations run as (gain * x) * m, in that order, as in the scalar tail. y may be x, since
// each block is loaded before it is stored.
void scaledProductSse2(float* y, const float* x, const float* m, float gain, uint32_t n)
{
    const __m128 g = _mm_set1_ps(gain);
    uint32_t k = 0;
    for (; k + 4 <= n; k += 4)
        _mm_storeu_ps(y + k, _mm_mul_ps(_mm_mul_ps(g, _mm_loadu_ps(x + k)), _mm_loadu_ps(m + k)));
    for (; k < n; ++k)
        y[k] = (gain * x[k]) * m[k];
}

// Scales by p, clamps to [-1, 1], then multiplies by 0.35. For example, p = 2 and x = 0.8 give
// 1.6, which clamps to 1 and yields 0.35; x = 0.2 gives 0.4, which yields 0.14.
void hardClipSse2(float* y, const float* x, float p, uint32_t n)
{
    const __m128 pv = _mm_set1_ps(p);
    const __m128 hi = _mm_set1_ps(1.0f);
    const __m128 lo = _mm_set1_ps(-1.0f);
    const __m128 scale = _mm_set1_ps(0.35f);
    uint32_t k = 0;
    for (; k + 4 <= n; k += 4) {
        const __m128 v = _mm_mul_ps(pv, _mm_loadu_ps(x + k));
        // min/max return their second operand for a NaN: v passes through.
        const __m128 c = _mm_max_ps(lo, _mm_min_ps(hi, v));
        _mm_storeu_ps(y + k, _mm_mul_ps(scale, c));
    }
    for (; k < n; ++k) {
        const float v = p * x[k];
        y[k] = 0.35f * (v < -1.0f ? -1.0f : (v > 1.0f ? 1.0f : v));
    }
}

// Each group of eight samples is handled as two four-lane halves under the same splatted gain
// g[k]. a and x must each hold 8 * steps floats.
void mixStepsSse2(float* a, const float* x, const float* g, uint32_t steps)
{
    for (uint32_t k = 0; k < steps; ++k) {
        const __m128 gk = _mm_set1_ps(g[k]);
        float* ak = a + 8 * k;
        const float* xk = x + 8 * k;
        _mm_storeu_ps(ak, _mm_add_ps(_mm_loadu_ps(ak), _mm_mul_ps(_mm_loadu_ps(xk), gk)));
        _mm_storeu_ps(ak + 4, _mm_add_ps(_mm_loadu_ps(ak + 4), _mm_mul_ps(_mm_loadu_ps(xk + 4), gk)));
    }
}

void mixStepsFirstSse2(float* a, const float* x, const float* g, uint32_t steps)
{
    const __m128 zero = _mm_setzero_ps();
    for (uint32_t k = 0; k < steps; ++k) {
        const __m128 gk = _mm_set1_ps(g[k]);
        float* ak = a + 8 * k;
        const float* xk = x + 8 * k;
        // The added zero gives +0 where the product is -0, as the scalar 0 + x * g does.
        _mm_storeu_ps(ak, _mm_add_ps(zero, _mm_mul_ps(_mm_loadu_ps(xk), gk)));
        _mm_storeu_ps(ak + 4, _mm_add_ps(zero, _mm_mul_ps(_mm_loadu_ps(xk + 4), gk)));
    }
}

void mixStepsFirstPairSse2(float* a, const float* x, const float* g, const float* y, const float* h,
                           uint32_t steps)
{
    const __m128 zero = _mm_setzero_ps();
    for (uint32_t k = 0; k < steps; ++k) {
        const __m128 gk = _mm_set1_ps(g[k]);
        const __m128 hk = _mm_set1_ps(h[k]);
        // The two splats are made once per group and serve both halves. Each half is loaded from x
        // and y before a is stored, so a may alias either.
        for (uint32_t j = 0; j < 8; j += 4) {
            const uint32_t t = 8 * k + j;
            const __m128 first = _mm_add_ps(zero, _mm_mul_ps(_mm_loadu_ps(x + t), gk));
            _mm_storeu_ps(a + t, _mm_add_ps(first, _mm_mul_ps(_mm_loadu_ps(y + t), hk)));
        }
    }
}

const SimdKernels kSse2 = {crossfadeSse2,   crossfadeLineSse2,    scaledProductSse2,    hardClipSse2,
                           mixStepsSse2,    mixStepsFirstSse2,    mixStepsFirstPairSse2};

} // namespace

const SimdKernels& simdKernelsSse2()
{
    return kSse2;
}
