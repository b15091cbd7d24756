#pragma once

#include <cmath>

// Peak envelope follower: the rectified input drawn through a one-pole whose time
// constant depends on direction, fast on the way up (attack) and slow on the way down
// (release). Each time is the span in which the envelope covers 99 % of a step.
class EnvelopeFollower
{
public:
    // Main thread. Times in milliseconds, rate in Hz; non-positive values leave the
    // envelope following the input at once.
    void setup(double attackMs, double releaseMs, int sampleRate)
    {
        attackGain = gainFor(attackMs, sampleRate);
        releaseGain = gainFor(releaseMs, sampleRate);
    }

    // Audio thread. Returns the new envelope.
    double process(const float& x)
    {
        const double a = std::fabs(static_cast<double>(x));
        const double gain = envelope < a ? attackGain : releaseGain;
        envelope = a + (envelope - a) * gain;
        return envelope;
    }

    void reset() { envelope = 0.0; }

    double envelope = 0.0;
    double attackGain = 0.0;
    double releaseGain = 0.0;

private:
    static double gainFor(double timeMs, int sampleRate)
    {
        const double samples = timeMs * sampleRate * 0.001;
        if (!(samples > 0.0))
            return 0.0;
        return std::pow(0.01, 1.0 / samples);
    }
};
