// The generator's sine recursion, and up to four of them in the lanes of one
// register, run a few samples at a time from inside another module's loop,
// so that their recursion overlaps that module's.
#pragma once

#include <emmintrin.h>
#include <xmmintrin.h>

#include <cstdint>

#include "dsp/sample_math.h"

// One oscillator on a float, or one per lane.
template <typename T>
struct SineRecursion {
    T coef;
    T gain;
    T older;
    T newer;

    SAMPLE_INLINE T next()
    {
        const T y = newer * coef - older;
        older = newer;
        newer = y;
        return y * gain;
    }
};

struct SineLanes {
    static constexpr uint32_t kMaxLanes = 4;

    SineRecursion<Floats4> sine = {};
    float* out[kMaxLanes] = {};
    uint32_t count = 0;
    uint32_t next = 0;  // the first sample not yet made
    // With four lanes, a fader's crossfade of lanes 0 and 1 (outgoing) into
    // lanes 2 and 3 (current): out[2 + c] = (1 - r) x lane c + r x lane 2 + c,
    // r = min(fade, 1) with fade += fadeStep after every sample; lanes 0 and 1
    // are then not stored.
    bool mixing = false;
    float fade = 0.0f;
    float fadeStep = 0.0f;

    SineLanes() = default;
    SineLanes(const SineLanes& other) { *this = other; }
    // Member by member: copied whole, the record would take 512-bit moves in
    // the AVX-512 pass.
    SAMPLE_INLINE SineLanes& operator=(const SineLanes& other)
    {
        sine = other.sine;
        for (uint32_t i = 0; i < kMaxLanes; ++i)
            out[i] = other.out[i];
        count = other.count;
        next = other.next;
        mixing = other.mixing;
        fade = other.fade;
        fadeStep = other.fadeStep;
        return *this;
    }

    // Makes the samples from next up to (not including) end: four at a time
    // where it can, each lane's four then leaving in one store.
    inline __attribute__((always_inline)) void upTo(uint32_t end)
    {
        if (count == 2) {
            for (; next + 4 <= end; next += 4) {
                __m128 o[4];
                steps(o);
                const __m128 lo = _mm_unpacklo_ps(o[0], o[1]);
                const __m128 hi = _mm_unpacklo_ps(o[2], o[3]);
                _mm_storeu_ps(out[0] + next, _mm_movelh_ps(lo, hi));
                _mm_storeu_ps(out[1] + next, _mm_movehl_ps(hi, lo));
            }
        } else if (count == 4) {
            for (; next + 4 <= end; next += 4) {
                __m128 o[4];
                steps(o);
                _MM_TRANSPOSE4_PS(o[0], o[1], o[2], o[3]);
                if (mixing) {
                    alignas(16) float r[4];
                    for (int i = 0; i < 4; ++i)
                        r[i] = position();
                    const __m128 rv = _mm_load_ps(r);
                    for (int c = 0; c < 2; ++c)
                        _mm_storeu_ps(out[2 + c] + next, crossfade(rv, o[c], o[2 + c]));
                } else {
                    for (int j = 0; j < 4; ++j)
                        _mm_storeu_ps(out[j] + next, o[j]);
                }
            }
        }
        for (; next < end; ++next) {
            const __m128 o = step();
            if (mixing && count == 4) {
                alignas(16) float v[4];
                _mm_store_ps(v, o);
                const float r = position();
                for (int c = 0; c < 2; ++c)
                    out[2 + c][next] = crossfade(r, v[c], v[2 + c]);
                continue;
            }
            _mm_store_ss(out[0] + next, o);
            _mm_store_ss(out[1] + next, _mm_shuffle_ps(o, o, _MM_SHUFFLE(1, 1, 1, 1)));
            if (count > 2) {
                _mm_store_ss(out[2] + next, _mm_shuffle_ps(o, o, _MM_SHUFFLE(2, 2, 2, 2)));
                if (count > 3)
                    _mm_store_ss(out[3] + next, _mm_shuffle_ps(o, o, _MM_SHUFFLE(3, 3, 3, 3)));
            }
        }
    }

private:
    // The crossfade position of the next sample.
    SAMPLE_INLINE float position()
    {
        const float r = fadePosition(fade);
        fade = fade + fadeStep;
        return r;
    }

    // One sample of every lane.
    SAMPLE_INLINE __m128 step() { return sine.next(); }

    SAMPLE_INLINE void steps(__m128* o)
    {
        for (int i = 0; i < 4; ++i)
            o[i] = step();
    }
};
