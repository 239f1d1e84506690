// Flush-to-zero and denormals-are-zero for the length of a scope; the
// caller's floating-point mode is restored on leaving it.
#pragma once

#if defined(__SSE__) || defined(__x86_64__)
#include <xmmintrin.h>
#define TRUMBLEX44_HAS_MXCSR 1
#endif

namespace Steinberg {
namespace HelloWorld {

class DenormalGuard {
public:
#ifdef TRUMBLEX44_HAS_MXCSR
    static constexpr unsigned int kFlushToZero = 0x8000;
    static constexpr unsigned int kDenormalsAreZero = 0x0040;

    DenormalGuard() : saved_(_mm_getcsr()) { _mm_setcsr(saved_ | kFlushToZero | kDenormalsAreZero); }
    ~DenormalGuard() { _mm_setcsr(saved_); }

private:
    unsigned int saved_;
#else
    DenormalGuard() = default;
#endif
public:
    DenormalGuard(const DenormalGuard&) = delete;
    DenormalGuard& operator=(const DenormalGuard&) = delete;
};

} // namespace HelloWorld
} // namespace Steinberg
