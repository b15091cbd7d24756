#pragma once

#include <cmath>

#include "engine/param_smooth.h"

// One channel of the overdrive: a rational curve y (|y| + d) / (y^2 + (d - 1)|y| + 1)
// on the wet part, with a level that falls by d/2 dB as the drive d (1..20) rises. The
// level follows its target through a 0.999-per-sample one-pole, so after construction
// the output rises from silence. Drive and wet move once per block through smoothers
// that keep their construction time constant (4 ms at 44.1 kHz) at every rate.
class Overdrive
{
public:
    // Block start, audio thread: knob values 0..1 (clamped).
    void setDrive(float v);
    void setDryWet(float v);

    // One channel, in place.
    void process(float* samples, int count);
    // Two instances on two channels, same result as left.process then right.process;
    // interleaving lets the two level recursions overlap.
    static void processPair(Overdrive& left, Overdrive& right, float* l, float* r, int count);

    float drive = 0.0f;
    float wet = 1.0f;
    double gainState = 0.0;
    CParamSmooth driveSmooth{4.0f, 44100.0f};
    CParamSmooth wetSmooth{4.0f, 44100.0f};

    // Per-block constants derived from the smoothed controls.
    struct Block
    {
        double d; // drive 1..20
        double h; // 100 x wet
        double l; // wet fraction
        double e; // level target times (1 - 0.999)
    };
    Block beginBlock();

    static double tick(double x, const Block& k, double& gainState)
    {
        const double m = std::fabs(k.l * x);
        gainState = gainState * 0.999 + k.e;
        return (1.0 - k.l + (k.d + m) * gainState / (x * x * (k.h * k.h * 0.0001) + m * (k.d - 1.0) + 1.0) * k.l) * x;
    }
};
