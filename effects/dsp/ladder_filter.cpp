/*
 * Out-of-line setup for LadderFilter. Init and SetInputDrive check their input and recompute the
 * coefficients. Reset clears only the four stage states. copySettingsFrom copies the settings and
 * coefficients as they stand, without recomputing them.
 */
#include "effects/dsp/ladder_filter.h"

#include <cmath>

void LadderFilter::Init(float newSampleRate)
{
    // A NaN, infinite, zero or negative rate falls back to 44100 Hz.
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
    // NaN or anything up to 0.01 becomes 0.01, and values above 100 are capped, so 250 gives 100.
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
    coefficientsOf<float>(freqHz, resonance, sampleRate, drive, c.g, c.g2, c.g3, c.g4, c.h, c.inputGain, c.feedback);
}
