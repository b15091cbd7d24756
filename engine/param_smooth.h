#pragma once

#include <cmath>

// One-pole smoother for gains and coefficients. The pole is computed in single
// precision with 2*pi rounded to float, so every owner gets bit-identical curves.
class CParamSmooth
{
public:
    CParamSmooth() { init(4.0f, 44100.0f); }
    CParamSmooth(float timeMs, float sampleRate) { init(timeMs, sampleRate); }

    // timeMs: time to cover ~99.8 % of a step; sampleRate in Hz. Restarts from 0.
    void init(float timeMs, float sampleRate)
    {
        a = std::exp(-6.2831855f / (timeMs * 0.001f * sampleRate));
        b = 1.0f - a;
        z = 0.0f;
    }

    float process(float x)
    {
        z = z * a + x * b;
        return z;
    }

    float a = 0.0f;
    float b = 1.0f;
    float z = 0.0f;
};
