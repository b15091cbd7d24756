#pragma once

#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>
#endif

// The processor's floating-point control word, and the bits in it that flush subnormal
// results and inputs to zero (FTZ and DAZ on x86; FZ on 64-bit ARM, which does both for
// single and double precision alike).
namespace FloatMode {

#if defined(__x86_64__) || defined(__i386__)
constexpr unsigned int kFlushToZero = 0x8040;
inline unsigned int read() { return _mm_getcsr(); }
inline void write(unsigned int mode) { _mm_setcsr(mode); }
#elif defined(__aarch64__)
constexpr unsigned int kFlushToZero = 1u << 24;
inline unsigned int read() { return __builtin_aarch64_get_fpcr(); }
inline void write(unsigned int mode) { __builtin_aarch64_set_fpcr(mode); }
#else
#error "no flush-to-zero control for this processor"
#endif

} // namespace FloatMode
