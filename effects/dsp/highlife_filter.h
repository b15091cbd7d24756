#pragma once

#include <cstdint>
#include <limits>

// Four-pole resonant ladder approximation with low-, high- and band-pass taps, after the
// classic "Moog VCF, variation 2" from the musicdsp.org archive: four one-poles, each
// averaging its input with the previous stage's last value, and the resonance fed back
// from the last stage. Coefficients follow a normalised cutoff (0..1 of the usable
// range), so the corner scales with the sample rate. Single precision.
//
// A tiny noise term keeps the stages out of the subnormal range when the input falls
// silent. Each filter draws it from its own generator: the process-wide rand() locks
// inside the C library on every call, which the audio thread must never do.
class CHighLifeFilter
{
public:
    enum Type : int { kLowPass = 1, kHighPass = 2, kBandPass = 3 };

    // One sample. cutoff: normalised 0..1; resonance: 0..1 (self-oscillation near 1);
    // type: 1 low-pass, 2 high-pass, 3 band-pass, anything else gives 0. Audio thread.
    float work(float x, float cutoff, float resonance, int type);

    // Clears the stages and restarts the noise generator, so a cleared filter repeats
    // its output exactly.
    void clear_filter();

    // Pseudo-random integer in 0 .. 2^31 - 1 (the range of rand()), from a 32-bit
    // linear congruential generator (Numerical Recipes constants); the top 31 bits are
    // used because the low bits of an LCG have short periods.
    int32_t nextNoise()
    {
        noiseState = noiseState * 1664525u + 1013904223u;
        return static_cast<int32_t>(noiseState >> 1);
    }

    float k = 0.0f;
    float p = 0.0f;
    float f = 0.0f;
    float b0 = 0.0f;
    float b1 = 0.0f;
    float b2 = 0.0f;
    float b3 = 0.0f;
    float b4 = 0.0f;
    float t1 = 0.0f;
    float t2 = 0.0f;
    float t3 = 0.0f;

    // The settings the coefficients were computed for; NaN forces the first computation.
    float lastCutoff = kUnset;
    float lastResonance = kUnset;

    static constexpr float kUnset = std::numeric_limits<float>::quiet_NaN();
    static constexpr uint32_t kNoiseSeed = 22222u;
    uint32_t noiseState = kNoiseSeed;
};

inline float CHighLifeFilter::work(float x, float cutoff, float resonance, int type)
{
    // Settings usually hold still for many samples; the coefficients follow only changes.
    if (cutoff != lastCutoff || resonance != lastResonance)
    {
        lastCutoff = cutoff;
        lastResonance = resonance;
        const float q = 1.0f - cutoff;
        p = cutoff + 0.8f * cutoff * q;
        f = p + p - 1.0f;
        k = (1.0f + 0.5f * q * (5.6f * q * q + (1.0f - q))) * (0.89f * resonance);
    }

    // At most 2.15e-5: far below audibility, far above the subnormal range.
    const float noise = static_cast<float>(nextNoise()) * 1e-14f;
    // Without resonance the feedback term is skipped, which takes the whole ladder out of
    // the chain that one sample hands to the next.
    const float in = k != 0.0f ? x + noise - k * b4 : x + noise;

    t1 = b1;
    b1 = (b0 + in) * p - f * b1;
    t2 = b2;
    b2 = (t1 + b1) * p - f * b2;
    t3 = b3;
    b3 = (t2 + b2) * p - f * b3;
    b4 = (t3 + b3) * p - f * b4;
    b0 = in;

    switch (type)
    {
    case kLowPass:
        return b4;
    case kHighPass:
        return in - b4;
    case kBandPass:
        return 3.0f * (b3 - b4);
    default:
        return 0.0f;
    }
}
