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
