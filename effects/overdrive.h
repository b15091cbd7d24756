#pragma once

#include <cmath>

#include "effects/dsp/half_band.h"
#include "engine/param_smooth.h"

// One channel of the overdrive: a rational curve y (|y| + d) / (y^2 + (d - 1)|y| + 1)
// on the wet part, with a level that falls by d/2 dB as the drive d (1..20) rises. The
// level follows its target through a 0.999-per-sample one-pole, so after construction
// the output rises from silence. Drive and wet move one step per frame through smoothers
// that keep their construction time constant (4 ms at 44.1 kHz) at every rate, so a
// control settles in the same time whatever the host's block size.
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

    // The same curve at `factor` times the rate (1, 2 or 4; main thread, audio stopped, or
    // between blocks): the dry part runs through the resampling filters too, so dry and wet
    // stay in phase. The level follows its target per frame, as in process.
    void setOversampling(int factor) { oversampler.setFactor(factor); }
    void processOversampled(float* samples, int count);
    HalfBand::Oversampler oversampler;

    float drive = 0.0f;
    float wet = 1.0f;
    double gainState = 0.0;
    CParamSmooth driveSmooth{4.0f, 44100.0f};
    CParamSmooth wetSmooth{4.0f, 44100.0f};

    // Constants derived from the smoothed controls.
    struct Block
    {
        double d; // drive 1..20
        double h; // 100 x wet
        double l; // wet fraction
        double e; // level target times (1 - 0.999)
    };
    // One frame's step of both smoothers; the constants are worked out again only when a
    // smoothed value moved, which after a control settles is never.
    const Block& step();

    Block current = derive(0.0f, 0.0f);
    float lastDrive = 0.0f;
    float lastWet = 0.0f;

    static Block derive(float smoothedDrive, float smoothedWet);

    static double tick(double x, const Block& k, double& gainState)
    {
        gainState = gainState * 0.999 + k.e;
        return curve(x, k, gainState);
    }

    static double curve(double x, const Block& k, double gain)
    {
        const double m = std::fabs(k.l * x);
        return (1.0 - k.l + (k.d + m) * gain / (x * x * (k.h * k.h * 0.0001) + m * (k.d - 1.0) + 1.0) * k.l) * x;
    }
};
