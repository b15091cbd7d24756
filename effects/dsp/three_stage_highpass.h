#pragma once

#include <algorithm>

// Third-order high-pass built from three cascaded one-pole low-passes, each subtracted
// from its own input (x - lowpass(x)), in double precision. The result is limited to
// [-1, 1] so a following gain stage or a feedback loop can never run away.
//
// The coefficient a (0 < a <= 1, the one-pole's step toward its input per sample) is
// passed per call, so an owner can sweep it without keeping a copy here; the state is
// three doubles. Audio thread; reset() clears the state.
class ThreeStageHighpass
{
public:
    double process(double x, double a)
    {
        double in = x;
        for (double& s : state)
        {
            s += a * (in - s);
            in -= s;
        }
        return std::clamp(in, -1.0, 1.0);
    }

    void reset() { state[0] = state[1] = state[2] = 0.0; }

    double state[3] = {0.0, 0.0, 0.0};
};
