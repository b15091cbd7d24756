#include "effects/overdrive.h"

#include <algorithm>
#include <cmath>

namespace
{
float clampUnit(float v)
{
    return v >= 0.0f ? std::min(v, 1.0f) : 0.0f;
}
} // namespace

void Overdrive::setDrive(float v)
{
    drive = clampUnit(v);
}

void Overdrive::setDryWet(float v)
{
    wet = clampUnit(v);
}

Overdrive::Block Overdrive::beginBlock()
{
    Block k;
    const float s = driveSmooth.process(drive);
    k.d = 1.0 + 19.0 * s;
    const float w = wetSmooth.process(wet);
    k.h = 100.0 * w;
    k.l = 0.01 * k.h;
    // (1 - 0.999) times a gain of -d/2 dB.
    k.e = std::pow(10.0, (0.0 - 0.5 * k.d) * 0.05) * 0.0010000000000000009;
    return k;
}

void Overdrive::process(float* samples, int count)
{
    const Block k = beginBlock();
    double g = gainState;
    for (int i = 0; i < count; ++i)
        samples[i] = static_cast<float>(tick(samples[i], k, g));
    gainState = g;
}

void Overdrive::processPair(Overdrive& left, Overdrive& right, float* l, float* r, int count)
{
    const Block kl = left.beginBlock();
    const Block kr = right.beginBlock();
    double gl = left.gainState;
    double gr = right.gainState;
    for (int i = 0; i < count; ++i)
    {
        l[i] = static_cast<float>(tick(l[i], kl, gl));
        r[i] = static_cast<float>(tick(r[i], kr, gr));
    }
    left.gainState = gl;
    right.gainState = gr;
}
