#pragma once

// The effects' vector code is written with x86 intrinsics. Elsewhere the same operations
// come from SIMDe, which keeps their x86 results bit for bit (NaN, signed zeros and
// out-of-range conversions included) and maps them onto the processor's own vector unit
// (NEON on 64-bit ARM) or onto plain C where there is none.
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define TESSARO_X86 1
#else
#define SIMDE_ENABLE_NATIVE_ALIASES
#include <simde/x86/avx2.h>
#define TESSARO_X86 0
#endif

// Whether this processor runs the effects' 256-bit paths (AVX2 on x86; on 64-bit ARM each
// 256-bit operation is a pair of NEON ones). Those paths do the same operations in the same
// order as the baseline ones, never fused, so either gives the same bits; the check only
// picks the faster. Asked once per process.
inline bool cpuHasWideVectors()
{
#if TESSARO_X86
    static const bool wide = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return wide;
#elif defined(__aarch64__)
    return true;
#else
    return false;
#endif
}

// A body shared by a wide and a baseline entry point is inlined into each, so each
// compiles it for its own target.
#define TESSARO_INLINE inline __attribute__((always_inline))

// A function compiled for the 256-bit unit (AVX2, without fused multiply-adds), and a
// region of them; only code reached after cpuHasWideVectors() may call them.
#if !TESSARO_X86
#define TESSARO_WIDE
#define TESSARO_WIDE_BEGIN
#define TESSARO_WIDE_END
#elif defined(__clang__)
#define TESSARO_WIDE __attribute__((target("avx2")))
#define TESSARO_WIDE_BEGIN _Pragma("clang attribute push(__attribute__((target(\"avx2\"))), apply_to = function)")
#define TESSARO_WIDE_END _Pragma("clang attribute pop")
#else
#define TESSARO_WIDE __attribute__((target("avx2")))
#define TESSARO_WIDE_BEGIN _Pragma("GCC push_options") _Pragma("GCC target(\"avx2\")")
#define TESSARO_WIDE_END _Pragma("GCC pop_options")
#endif
