#include "effects/dsp/highlife_filter.h"

float CHighLifeFilter::work(float x, float cutoff, float resonance, int type)
{
    const float q = 1.0f - cutoff;
    p = cutoff + 0.8f * cutoff * q;
    f = p + p - 1.0f;
    k = (1.0f + 0.5f * q * (5.6f * q * q + (1.0f - q))) * (0.89f * resonance);

    // At most 2.15e-5: far below audibility, far above the subnormal range.
    const float noise = static_cast<float>(nextNoise()) * 1e-14f;
    const float in = x + noise - k * b4;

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

void CHighLifeFilter::clear_filter()
{
    k = p = f = 0.0f;
    b0 = b1 = b2 = b3 = b4 = 0.0f;
    t1 = t2 = t3 = 0.0f;
    noiseState = kNoiseSeed;
}
