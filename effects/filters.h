#pragma once

#include "effects/dsp/envelope_follower.h"
#include "effects/dsp/highlife_filter.h"
#include "effects/dsp/ladder_filter.h"
#include "effects/dsp/wide_vectors.h"
#include "engine/param_smooth.h"

// The cutoff control shared by the three filter effects, before smoothing: the CUTOFF
// knob plus the follower's level scaled by ENV, held to 0.01..1 and squared, so equal knob
// travel gives roughly equal musical steps. envelope is the follower's level; cut and env
// are the raw normalised values (anything, including out of range).
inline float filterCutoffControl(double envelope, float cut, float env)
{
    const float knob = static_cast<float>(cut * 0.88);
    float c = static_cast<float>(0.2 * envelope * env * 3.0 + knob);
    if (!(c >= 0.1f))
        return 0.01f;
    if (c > 1.0f)
        return 1.0f;
    return c * c;
}

// Corner of the ladder effects for a smoothed control cs (0.01..1): up to Nyquist.
inline float ladderCutoffHz(float cs, float sampleRate)
{
    return cs * sampleRate * 0.5f + 5.0f;
}

// Resonance passed to the ladder for a smoothed RESONANCE r: 0.09..0.9.
inline float ladderResonance(float r)
{
    if (!(r >= 0.1f))
        r = 0.1f;
    else if (r > 1.0f)
        r = 1.0f;
    return r * 0.9f;
}

// Resonance passed to the high-pass for a smoothed RESONANCE r: 0.09..0.9.
inline float highpassResonance(float r)
{
    if (!(r >= 0.1f))
        return 0.09f;
    if (r > 1.0f)
        return 0.9f;
    return r * 0.9f;
}

// LP FILTER and BP FILTER: a ladder per channel whose corner opens with the level of
// channel 0, both channels sharing one cutoff and resonance. prepare runs on the main
// thread while audio is stopped; process on the audio thread.
class LadderFilterEffect
{
public:
    LadderFilterEffect(LadderFilter::FilterMode mode, float inputDrive);

    // Re-initialises the ladders for sampleRate and restarts the smoothers from 0, so the
    // cutoff sweeps up over 60 ms; the follower keeps its level.
    void prepare(double sampleRate);

    // cut, res, env: CUTOFF, RESONANCE and ENV as stored. channels 1: only buffers[0] is
    // filtered (buffers[1] names the same channel).
    void process(float** buffers, int numSamples, int channels, float cut, float res, float env);

    LadderFilter filters[2];
    EnvelopeFollower follower;
    CParamSmooth cutoffSmooth{60.0f, 44100.0f};
    CParamSmooth resonanceSmooth{60.0f, 44100.0f};
    LadderFilter::FilterMode mode;
    float inputDrive;
    float sampleRate = 44100.0f;

    // process uses 256-bit vectors where the processor has them; this keeps it on the
    // baseline ones, so a test can compare the two.
    void useBaselineVectors() { wideVectors = false; }

private:
    void processBlock(float** buffers, int numSamples, int channels, float cut, float res, float env);
    TESSARO_WIDE void processWide(float** buffers, int numSamples, int channels, float cut, float res, float env);
    void processBaseline(float** buffers, int numSamples, int channels, float cut, float res, float env);

    bool wideVectors = false; // checked at construction; both paths give the same bits
};

// HP FILTER: the four-pole high-life filter in high-pass mode per channel; the corner is
// normalised, so it scales with the sample rate.
class HighpassFilterEffect
{
public:
    HighpassFilterEffect();

    // Clears the filters and restarts the smoothers from 0; the follower keeps its level.
    void prepare(double sampleRate);
    void process(float** buffers, int numSamples, int channels, float cut, float res, float env);

    CHighLifeFilter filters[2];
    EnvelopeFollower follower;
    CParamSmooth cutoffSmooth{60.0f, 44100.0f};
    CParamSmooth resonanceSmooth{60.0f, 44100.0f};
};
