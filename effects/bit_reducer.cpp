/*
 * The setters clamp their inputs. process captures one sample pair every holdLength samples,
 * resuming the hold pattern from phase, and mixes the held pair with the dry signal.
 */
#include "effects/bit_reducer.h"

#include <algorithm>

namespace
{
constexpr int64_t kPhasePeriod = 26771144400LL; // lcm(1, 2, ..., 25)

float clampUnit(float v)
{
    // NaN fails the test and becomes 0.
    return v >= 0.0f ? std::min(v, 1.0f) : 0.0f;
}
} // namespace

void BitReduzer::setReduceRate(float v)
{
    // For example, v = 0.5 gives trunc(13) = 13.
    holdLength = static_cast<int>(clampUnit(v) * 24.0f + 1.0f);
}

void BitReduzer::setDryWet(float v)
{
    mix = clampUnit(v);
}

void BitReduzer::process(float** channels, int count)
{
    if (count <= 0)
        return;
    float* left = channels[0];
    float* right = channels[1];
    const float dry = 1.0f - mix;
    // Resumes mid-hold: with phase 30 and hold length 4, position is 2, so two more samples pass
    // before the next capture.
    int position = static_cast<int>(phase % holdLength);
    for (int i = 0; i < count; ++i)
    {
        if (position == 0)
        {
            heldL = left[i];
            heldR = right[i];
        }
        if (++position == holdLength)
            position = 0;
        left[i] = dry * left[i] + mix * heldL;
        right[i] = dry * right[i] + mix * heldR;
    }
    phase = (phase + count) % kPhasePeriod;
}
