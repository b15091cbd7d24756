#include "effects/dsp/ladder_filter.h"

#include <algorithm>
#include <cmath>

namespace {

// Smooth saturation in the manner of tanh: slope 1 at 0, rounding off to exactly +-1 at
// |x| = 1.5 and flat beyond (the cubic 1.5 t - 0.5 t^3 on t = 2x / 3, held to [-1, 1]).
// Branch-free and without a division, since it sits inside the filter's feedback loop.
inline float softClip(float x)
{
    const float t = std::min(1.0f, std::max(-1.0f, x * (2.0f / 3.0f)));
    return t * (1.5f - 0.5f * t * t);
}

// G = tan(pi t) / (1 + tan(pi t)) = sin / (sin + cos) for t in [0, 0.49], with the sine
// and cosine as Taylor polynomials on [0, pi/2] (errors below 4e-6 and 5e-7), which is all
// single precision can carry and much cheaper than tan on every sample.
inline float onePoleGain(float t)
{
    const float x = 3.14159265f * t;
    const float x2 = x * x;
    const float s = x * (1.0f + x2 * (-1.0f / 6.0f + x2 * (1.0f / 120.0f + x2 * (-1.0f / 5040.0f + x2 * (1.0f / 362880.0f)))));
    const float c = 1.0f + x2 * (-0.5f + x2 * (1.0f / 24.0f + x2 * (-1.0f / 720.0f + x2 * (1.0f / 40320.0f + x2 * (-1.0f / 3628800.0f)))));
    return s / (s + c);
}

} // namespace

void LadderFilter::Init(float newSampleRate)
{
    sampleRate = (std::isfinite(newSampleRate) && newSampleRate > 0.0f) ? newSampleRate : 44100.0f;
    freqHz = 1000.0f;
    resonance = 0.0f;
    drive = 1.0f;
    mode = FilterMode::kLp24;
    Reset();
    updateCoefficients();
}

void LadderFilter::Reset()
{
    for (float& s : state)
        s = 0.0f;
}

void LadderFilter::SetFreq(float newFreqHz)
{
    const float top = 0.49f * sampleRate;
    if (!(newFreqHz >= 5.0f))
        newFreqHz = 5.0f;
    else if (newFreqHz > top)
        newFreqHz = top;
    if (newFreqHz == freqHz)
        return;
    freqHz = newFreqHz;
    updateCoefficients();
}

void LadderFilter::SetRes(float newResonance)
{
    if (!(newResonance >= 0.0f))
        newResonance = 0.0f;
    else if (newResonance > 0.95f)
        newResonance = 0.95f;
    if (newResonance == resonance)
        return;
    resonance = newResonance;
    updateCoefficients();
}

void LadderFilter::SetInputDrive(float newDrive)
{
    drive = (std::isfinite(newDrive) && newDrive > 0.01f) ? std::min(newDrive, 100.0f) : 0.01f;
    updateCoefficients();
}

void LadderFilter::copySettingsFrom(const LadderFilter& other)
{
    sampleRate = other.sampleRate;
    freqHz = other.freqHz;
    resonance = other.resonance;
    drive = other.drive;
    mode = other.mode;
    g = other.g;
    g2 = other.g2;
    g3 = other.g3;
    g4 = other.g4;
    k = other.k;
    inputGain = other.inputGain;
    feedbackGain = other.feedbackGain;
    outputGain = other.outputGain;
}

void LadderFilter::updateCoefficients()
{
    g = onePoleGain(freqHz / sampleRate);
    g2 = g * g;
    g3 = g2 * g;
    g4 = g2 * g2;
    k = 4.0f * resonance;
    const float loopNorm = 1.0f / (1.0f + k * g4);
    inputGain = drive * (1.0f + k * kPassbandCompensation) * loopNorm;
    feedbackGain = k * loopNorm;
    outputGain = 1.0f / drive;
}

float LadderFilter::Process(float in)
{
    // Each trapezoidal stage is y = G x + (1 - G) s, so stage i gives G^i u + S_i, where
    // S_i gathers the states of stages 1..i. The loop u = x - k y4 then solves in closed
    // form before the saturation.
    const float h = 1.0f - g;
    const float b1 = h * state[0];
    const float b2 = h * state[1];
    const float b3 = h * state[2];
    const float b4 = h * state[3];
    const float s2 = g * b1 + b2;
    const float s3 = g2 * b1 + g * b2 + b3;
    const float s4 = g3 * b1 + g2 * b2 + g * b3 + b4;
    const float u = softClip(in * inputGain - s4 * feedbackGain);

    const float y1 = g * u + b1;
    const float y2 = g2 * u + s2;
    const float y3 = g3 * u + s3;
    const float y4 = g4 * u + s4;
    state[0] = y1 + y1 - state[0];
    state[1] = y2 + y2 - state[1];
    state[2] = y3 + y3 - state[2];
    state[3] = y4 + y4 - state[3];

    const float out = mode == FilterMode::kBp24 ? 4.0f * (y2 - 2.0f * y3 + y4) : y4;
    return out * outputGain;
}
