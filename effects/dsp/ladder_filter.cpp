#include "effects/dsp/ladder_filter.h"

#include <cmath>

namespace {

// G = tan(pi t) / (1 + tan(pi t)) = sin / (sin + cos) for t in [0, 0.49], with the sine
// and cosine as Taylor polynomials on [0, pi/2] (errors below 4e-6 and 5e-7), which is all
// single precision can carry and much cheaper than tan on every sample.
float onePoleGain(float t)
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
    coefficients.outputGain = 1.0f;
    Reset();
    updateCoefficients();
}

void LadderFilter::Reset()
{
    for (float& s : state)
        s = 0.0f;
}

void LadderFilter::SetInputDrive(float newDrive)
{
    drive = (std::isfinite(newDrive) && newDrive > 0.01f) ? std::min(newDrive, 100.0f) : 0.01f;
    coefficients.outputGain = 1.0f / drive;
    updateCoefficients();
}

void LadderFilter::copySettingsFrom(const LadderFilter& other)
{
    sampleRate = other.sampleRate;
    freqHz = other.freqHz;
    resonance = other.resonance;
    drive = other.drive;
    mode = other.mode;
    coefficients = other.coefficients;
}

void LadderFilter::updateCoefficients()
{
    Coefficients& c = coefficients;
    c.g = onePoleGain(freqHz / sampleRate);
    c.g2 = c.g * c.g;
    c.g3 = c.g2 * c.g;
    c.g4 = c.g2 * c.g2;
    c.h = 1.0f - c.g;
    const float k = 4.0f * resonance;
    const float loopNorm = (2.0f / 3.0f) / (1.0f + k * c.g4);
    c.inputGain = drive * (1.0f + k * kPassbandCompensation) * loopNorm;
    const float fb = k * loopNorm * c.h;
    c.feedback[0] = fb * c.g3;
    c.feedback[1] = fb * c.g2;
    c.feedback[2] = fb * c.g;
    c.feedback[3] = fb;
}
