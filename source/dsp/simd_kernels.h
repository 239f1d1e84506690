// The element-wise inner loops of the modules, one source compiled for each
// instruction set. Every version performs the same single-precision
// operations in the same order per element as the scalar one, so all of them
// give the same bits; the widest level the processor supports is chosen once,
// at load time, here and nowhere else.
#pragma once

#include <cstdint>

enum class SimdLevel : int32_t {
    Scalar = 0,
    Sse2 = 1,
    Avx2 = 2,
    // Only where a pass keeps more state than AVX2's sixteen registers hold
    // (the envelope's two instances of a model crossfade); the rest of this
    // level runs the AVX2 code, as AVX-512 adds nothing measurable there.
    Avx512 = 3,
};

struct SimdKernels {
    // x[k] = (1 - ramp[k]) * s[k] + ramp[k] * x[k]
    void (*crossfade)(float* x, const float* s, const float* ramp, uint32_t n);
    // crossfade on the ramp r[k] = min(u + k * inc, 1), for a u and an inc
    // with which every u + k * inc is exact.
    void (*crossfadeLine)(float* x, const float* s, float u, float inc, uint32_t n);
    // y[k] = (gain * x[k]) * m[k]; y may be x.
    void (*scaledProduct)(float* y, const float* x, const float* m, float gain, uint32_t n);
    // y[k] = 0.35 * clamp(p * x[k], -1, 1), a NaN passing through the clamp.
    void (*hardClip)(float* y, const float* x, float p, uint32_t n);
    // a[8k + j] += x[8k + j] * g[k] over steps groups of 8 samples.
    void (*mixSteps)(float* a, const float* x, const float* g, uint32_t steps);
    // a[8k + j] = 0 + x[8k + j] * g[k]
    void (*mixStepsFirst)(float* a, const float* x, const float* g, uint32_t steps);
    // mixStepsFirst of x then mixSteps of y, in one pass; a may be x or y.
    void (*mixStepsFirstPair)(float* a, const float* x, const float* g, const float* y, const float* h,
                              uint32_t steps);
    // Whether neighbouring modules share passes; the scalar reference runs
    // each module's process apart.
    bool sharedPasses;
};

// The kernels in use.
const SimdKernels& simdKernels();
SimdLevel simdLevel();
// The widest level this processor runs.
SimdLevel simdLevelSupported();
// Tests only: runs every module on the given level from now on; false (and
// nothing changed) when the processor lacks it.
bool forceSimdLevel(SimdLevel level);

// The variant of a pass for the level in use, from a module's table of one
// per level up to the widest that pays for it: a wider level takes the last.
// A null entry keeps the pass's stages apart on that level, as the scalar
// reference does.
template <typename Fn, int32_t N>
Fn forLevel(const Fn (&byLevel)[N])
{
    const int32_t level = static_cast<int32_t>(simdLevel());
    return byLevel[level < N ? level : N - 1];
}
