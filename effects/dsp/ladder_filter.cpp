#include "effects/dsp/ladder_filter.h"

#include <algorithm>
#include <cmath>

namespace {

// Rational tanh (Pade 3/2 form), exact at 0 and within 2.5 % of tanh up to |x| = 3,
// where it meets +-1 with zero slope; flat beyond. Monotonic and bounded by 1.
inline float softClip(float x)
{
    if (x > 3.0f)
        return 1.0f;
    if (x < -3.0f)
        return -1.0f;
    const float x2 = x * x;
    return x * (27.0f + x2) / (27.0f + 9.0f * x2);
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
}

void LadderFilter::updateCoefficients()
{
    const float w = std::tan(3.14159265f * freqHz / sampleRate);
    g = w / (1.0f + w);
    g2 = g * g;
    g3 = g2 * g;
    g4 = g2 * g2;
    k = 4.0f * resonance;
    loopNorm = 1.0f / (1.0f + k * g4);
}

float LadderFilter::Process(float in)
{
    // Each trapezoidal stage is y = G x + (1 - G) s; the ladder's output is therefore
    // G^4 u + S, with S gathering the stages' states, and the loop u = x' - k y4 solves
    // in closed form.
    const float h = 1.0f - g;
    const float s = g3 * h * state[0] + g2 * h * state[1] + g * h * state[2] + h * state[3];
    const float x = drive * in;
    const float u = softClip((x * (1.0f + k * kPassbandCompensation) - k * s) * loopNorm);

    float stageIn = u;
    float y[4];
    for (int i = 0; i < 4; ++i)
    {
        const float v = (stageIn - state[i]) * g;
        y[i] = v + state[i];
        state[i] = y[i] + v;
        stageIn = y[i];
    }

    const float out = mode == FilterMode::kBp24 ? 4.0f * (y[1] - 2.0f * y[2] + y[3]) : y[3];
    return out / drive;
}
