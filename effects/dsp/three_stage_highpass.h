#pragma once

#include "effects/dsp/wide_vectors.h"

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

// A left and a right sample as the two lanes of one vector.
typedef double StereoSample __attribute__((vector_size(2 * sizeof(double))));

// Two ThreeStageHighpass filters, left in lane 0 and right in lane 1, run as one: every
// lane does exactly the arithmetic of ThreeStageHighpass::process, so each channel's
// result is bit for bit the same, with half the instructions. Loaded from and stored back
// to the two single filters, so an owner keeps those as its state.
class StereoThreeStageHighpass
{
public:
    StereoThreeStageHighpass(const ThreeStageHighpass& left, const ThreeStageHighpass& right)
    {
        for (int k = 0; k < 3; ++k)
            state[k] = StereoSample{left.state[k], right.state[k]};
    }

    void store(ThreeStageHighpass& left, ThreeStageHighpass& right) const
    {
        for (int k = 0; k < 3; ++k)
        {
            left.state[k] = state[k][0];
            right.state[k] = state[k][1];
        }
    }

    StereoSample process(StereoSample x, double a)
    {
        StereoSample in = x;
        for (StereoSample& s : state)
        {
            s += a * (in - s);
            in -= s;
        }
        return clamp(in);
    }

    // What process gives while a is 0: the states hold still and are only subtracted.
    StereoSample processResting(StereoSample x) const { return clamp(((x - state[0]) - state[1]) - state[2]); }

    // std::clamp(x, -1.0, 1.0) per lane: maxpd(a, b) is a > b ? a : b and minpd(a, b) is
    // a < b ? a : b, so a NaN passes through as it does there.
    static StereoSample clamp(StereoSample x)
    {
        const __m128d raised = _mm_max_pd(_mm_set1_pd(-1.0), x);
        return _mm_min_pd(_mm_set1_pd(1.0), raised);
    }

    StereoSample state[3];
};
