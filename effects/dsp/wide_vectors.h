#pragma once

// Whether this processor runs the effects' 256-bit paths (AVX2). Those paths do the same
// operations in the same order as the baseline ones, never fused, so either gives the same
// bits; the check only picks the faster. Asked once per process.
inline bool cpuHasWideVectors()
{
    static const bool wide = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return wide;
}

// A body shared by a wide and a baseline entry point is inlined into each, so each
// compiles it for its own target.
#define TESSARO_INLINE inline __attribute__((always_inline))

// Everything between these two is compiled for the 256-bit unit (AVX2, without fused
// multiply-adds); only code reached after cpuHasWideVectors() may call it.
#if defined(__clang__)
#define TESSARO_WIDE_BEGIN _Pragma("clang attribute push(__attribute__((target(\"avx2\"))), apply_to = function)")
#define TESSARO_WIDE_END _Pragma("clang attribute pop")
#else
#define TESSARO_WIDE_BEGIN _Pragma("GCC push_options") _Pragma("GCC target(\"avx2\")")
#define TESSARO_WIDE_END _Pragma("GCC pop_options")
#endif
