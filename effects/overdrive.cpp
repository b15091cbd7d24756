/*
 * Runs the overdrive's controls and audio paths: the setters clamp knob values, step() moves both
 * smoothers once per frame and works the constants out again only when one moved, and each process
 * variant keeps the level state in a local for the block and writes it back at the end.
 */
#include "effects/overdrive.h"

#include <algorithm>
#include <cmath>

namespace
{
float clampUnit(float v)
{
    // NaN fails the comparison and maps to 0.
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

Overdrive::Block Overdrive::derive(float smoothedDrive, float smoothedWet)
{
    Block k;
    // For example, drive 0.5 gives d = 10.5, so the level target is 10^(-0.2625), about 0.546
    // (-5.25 dB).
    k.d = 1.0 + 19.0 * smoothedDrive;
    k.h = 100.0 * smoothedWet;
    k.l = 0.01 * k.h;
    // (1 - 0.999) times a gain of -d/2 dB.
    k.e = std::pow(10.0, (0.0 - 0.5 * k.d) * 0.05) * 0.0010000000000000009;
    return k;
}

const Overdrive::Block& Overdrive::step()
{
    const float s = driveSmooth.process(drive);
    const float w = wetSmooth.process(wet);
    if (s != lastDrive || w != lastWet)
    {
        current = derive(s, w);
        lastDrive = s;
        lastWet = w;
    }
    return current;
}

void Overdrive::process(float* samples, int count)
{
    double g = gainState;
    for (int i = 0; i < count; ++i)
        samples[i] = static_cast<float>(tick(samples[i], step(), g));
    gainState = g;
}

void Overdrive::processPair(Overdrive& left, Overdrive& right, float* l, float* r, int count)
{
    double gl = left.gainState;
    double gr = right.gainState;
    for (int i = 0; i < count; ++i)
    {
        l[i] = static_cast<float>(tick(l[i], left.step(), gl));
        r[i] = static_cast<float>(tick(r[i], right.step(), gr));
    }
    left.gainState = gl;
    right.gainState = gr;
}

void Overdrive::processOversampled(float* samples, int count)
{
    double g = gainState;
    const int factor = oversampler.getFactor();
    double high[HalfBand::Oversampler::kMaxFactor];
    for (int i = 0; i < count; ++i)
    {
        const Block& k = step();
        // The level moves once per input frame, not per oversampled sample, so its time constant
        // does not change with the factor.
        g = g * 0.999 + k.e;
        oversampler.up(samples[i], high);
        for (int j = 0; j < factor; ++j)
            high[j] = curve(high[j], k, g);
        samples[i] = static_cast<float>(oversampler.down(high));
    }
    gainState = g;
    oversampler.flushTiny();
}
