/*
 * Sizes the fade from the rate and fade time, fills its rising gain curve and the held outgoing
 * ramps that process() blends away; init() leaves the fade inactive until start().
 */
#include "engine/crossfader.h"

#include <cmath>

Crossfader2::Crossfader2()
{
    init();
}

void Crossfader2::setSamplerate(int rate)
{
    sampleRate = rate;
    init();
}

void Crossfader2::init()
{
    // At 44100 Hz and 10 ms this is 441 samples.
    length = static_cast<int32_t>(std::floor(sampleRate * timeMs / 1000.0));
    if (length < 0)
        length = 0;
    position = length;
    gains.assign(static_cast<size_t>(length), 0.0);
    fadeOut.left.assign(static_cast<size_t>(length), 0.0f);
    fadeOut.right.assign(static_cast<size_t>(length), 0.0f);
    for (int32_t i = 0; i < length; ++i)
    {
        const double x = static_cast<double>(i) / length;
        gains[i] = type == kSquareRoot ? std::sqrt(x) : x;
    }
}

void Crossfader2::setFadeOutBuffer(float left, float right)
{
    const int32_t n = length;
    if (n <= 0)
        return;
    // Each ramp falls linearly from the held sample toward zero, its last entry one step above
    // zero.
    const double stepL = static_cast<double>(left) / n;
    const double stepR = static_cast<double>(right) / n;
    float l = left;
    float r = right;
    for (int32_t i = 0; i < n; ++i)
    {
        fadeOut.left[i] = l;
        fadeOut.right[i] = r;
        l = static_cast<float>(l - stepL);
        r = static_cast<float>(r - stepR);
    }
}
