// The per-sample formulas the modules share, each written once. T is a float
// or a vector of floats with GCC's element-wise operators (__m128 is one):
// every lane performs the float's operations in their order, so all widths
// give the same bits, and a function compiled for a wider instruction set
// gives the same source that set's encoding.
#pragma once

#include <xmmintrin.h>

#include <cmath>
#include <cstdint>
#include <type_traits>

#define SAMPLE_INLINE inline __attribute__((always_inline))

// Eight floats: AVX2's registers, used only inside functions built for it.
typedef float Floats8 __attribute__((vector_size(32)));
// An __m128 without its aliasing attribute, which a template argument drops.
typedef float Floats4 __attribute__((vector_size(16)));

template <typename T>
constexpr uint32_t kLanes = sizeof(T) / sizeof(float);

template <typename T>
SAMPLE_INLINE T splat(float x)
{
    if constexpr (kLanes<T> == 1)
        return x;
    else if constexpr (kLanes<T> == 4)
        return T{x, x, x, x};
    else
        return T{x, x, x, x, x, x, x, x};
}

template <typename T>
SAMPLE_INLINE T loadAt(const float* p)
{
    T v;
    __builtin_memcpy(&v, p, sizeof v);
    return v;
}

template <typename T>
SAMPLE_INLINE void storeAt(float* p, const T& v)
{
    __builtin_memcpy(p, &v, sizeof v);
}

// a > b ? x : y, lane by lane; a NaN compares false.
template <typename T>
SAMPLE_INLINE T whereGreater(T a, T b, T x, T y)
{
    return a > b ? x : y;
}

// a < b ? a : b and a > b ? a : b: b where either is a NaN, as SSE's
// minimum and maximum give them in one instruction.
template <typename T>
SAMPLE_INLINE T lesser(T a, T b)
{
    return whereGreater(b, a, a, b);
}

template <typename T>
SAMPLE_INLINE T greater(T a, T b)
{
    return whereGreater(a, b, a, b);
}

// Without a branch on the signal.
template <>
SAMPLE_INLINE float lesser(float a, float b)
{
    return _mm_cvtss_f32(_mm_min_ss(_mm_set_ss(a), _mm_set_ss(b)));
}

template <>
SAMPLE_INLINE float greater(float a, float b)
{
    return _mm_cvtss_f32(_mm_max_ss(_mm_set_ss(a), _mm_set_ss(b)));
}

template <>
SAMPLE_INLINE __m128 lesser(__m128 a, __m128 b)
{
    return _mm_min_ps(a, b);
}

template <>
SAMPLE_INLINE __m128 greater(__m128 a, __m128 b)
{
    return _mm_max_ps(a, b);
}

// A fade at position r from out (0) to in (1).
template <typename T>
SAMPLE_INLINE T crossfade(T r, T out, T in)
{
    return (1.0f - r) * out + r * in;
}

// A fade's position v, held at its end.
template <typename T>
SAMPLE_INLINE T fadePosition(T v)
{
    return lesser(splat<T>(1.0f), v);
}

// 0.35 x clamp(p x, -1, 1); a NaN passes through.
template <typename T>
SAMPLE_INLINE T hardClip(T p, T x)
{
    return 0.35f * greater(splat<T>(-1.0f), lesser(splat<T>(1.0f), p * x));
}

// The modulator's product.
template <typename T>
SAMPLE_INLINE T scaledProduct(T gain, T x, T m)
{
    return (gain * x) * m;
}

// A level sum: magnitudes added in sample order.
SAMPLE_INLINE float addMagnitude(float sum, float x)
{
    return sum + std::fabs(x);
}
