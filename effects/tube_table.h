#pragma once

#include <array>
#include <cstdint>

// Triode transfer table: plate voltage (in volts, before the stage removes its resting
// level) for grid voltages from low to high in steps of 1 / stepsPerVolt.
struct TubeTable
{
    static constexpr int32_t kSize = 2001;

    float low = -5.0f;
    float high = 5.0f;
    float stepsPerVolt = 200.0f;
    int32_t size = kSize;
    std::array<float, kSize> table{};

    // Linear interpolation; grid voltages outside the table use its end values.
    double lookup(double voltage) const
    {
        const double x = (voltage - low) * stepsPerVolt;
        // Written so that NaN also lands on an end instead of an undefined conversion.
        if (!(x > -1.0))
            return table[0];
        if (!(x < size - 1))
            return table[size - 1];
        const int i = static_cast<int>(x);
        const double frac = x - i;
        return (1.0 - frac) * table[i] + frac * table[i + 1];
    }
};

// The 7199P table, built on first use (from the engine's constructor, never from the
// audio thread) and read-only afterwards.
const TubeTable& tranytab();
