#pragma once

#include <algorithm>
#include <cmath>

#include "effects/dsp/half_band.h"
#include "effects/dsp/three_stage_highpass.h"
#include "engine/param_smooth.h"

// One channel of the hard clipper: a third-order high-pass whose corner follows the
// tune control, a large smoothed gain, a rational soft clipper, a hard limit at +-0.8
// and a fixed output scale of 0.25, so the output never leaves +-0.2.
class RageClipChannel
{
public:
    static constexpr float kLimit = 0.8f;

    RageClipChannel();

    // Main thread, audio stopped: non-positive (or non-finite) rates mean 44.1 kHz.
    // Restarts the drive smoother from 0 (gain at its floor of 4) and clears the filter.
    void resume(double rate)
    {
        sampleRate = (std::isfinite(rate) && rate > 0.0) ? rate : 44100.0;
        driveSmooth.init(40.0f, static_cast<float>(sampleRate));
        hp.reset();
    }

    // Block start, audio thread: drive and tune are the 0..1 knob values (clamped).
    void setControls(float driveValue, float tuneValue)
    {
        drive = clampUnit(driveValue);
        tune = clampUnit(tuneValue);
        cut = tune * 0.025 + 0.001700675;
        coefficient = (44100.0 / (4.0 * sampleRate)) * cut;
    }

    float processSample(float x)
    {
        const float o = driveSmooth.process(drive);
        const float gain = std::max(4.0f, 100.0f * o);
        const double h = hp.process(x, coefficient);
        const float y = static_cast<float>(h) * gain;
        const float clipped = static_cast<float>(softClip(y));
        return std::clamp(clipped, -kLimit, kLimit) * outGain;
    }

    void process(float* samples, int count)
    {
        for (int i = 0; i < count; ++i)
            samples[i] = processSample(samples[i]);
    }

    // The clipper and the limit at `factor` times the rate (1, 2 or 4; set between
    // blocks); the high-pass and the drive stay at the host rate, where they are defined.
    void setOversampling(int factor) { oversampler.setFactor(factor); }
    void processOversampled(float* samples, int count)
    {
        const int factor = oversampler.getFactor();
        double high[HalfBand::Oversampler::kMaxFactor];
        for (int i = 0; i < count; ++i)
        {
            const float o = driveSmooth.process(drive);
            const float gain = std::max(4.0f, 100.0f * o);
            const float y = static_cast<float>(hp.process(samples[i], coefficient)) * gain;
            oversampler.up(y, high);
            for (int j = 0; j < factor; ++j)
                high[j] = std::clamp(softClip(high[j]), -static_cast<double>(kLimit), static_cast<double>(kLimit));
            samples[i] = static_cast<float>(oversampler.down(high) * outGain);
        }
        oversampler.flushTiny();
    }
    HalfBand::Oversampler oversampler;

    // Two channels, each with its own state, with the same result as left.process then
    // right.process; the two recursions run side by side in vector lanes.
    static void processPair(RageClipChannel& left, RageClipChannel& right, float* l, float* r, int count);

    // processPair's clipper uses 256-bit vectors where the processor has them; this keeps
    // it on the baseline path, so a test can compare the two.
    void useBaselineVectors() { wideVectors = false; }

    // Odd rational approximation of a saturating curve: slope 2.39304 / 2.39707 at 0,
    // tending to about +-1.0048 for large |y|.
    static double softClip(double y)
    {
        const double u = std::fabs(y);
        const double y2 = y * y;
        return y * ((0.88080249764587 * u + 0.940350192593669) * y2 + 2.42262961841169 * u + 2.39304178773957)
               / (std::fabs(y + 0.876604976262445 * y * u) * (y2 + 2.36431790907668) + 2.39707251423435);
    }

    double sampleRate = 44100.0;
    float outGain = 0.25f;
    float drive = 0.0f;
    float tune = 0.0f;
    double cut = 0.001700675;
    double coefficient = (44100.0 / (4.0 * 44100.0)) * 0.001700675;
    CParamSmooth driveSmooth{4.0f, 44100.0f};
    ThreeStageHighpass hp;

private:
    // Checked once at construction, off the audio thread; both paths give the same bits.
    bool wideVectors = false;

    static float clampUnit(float v) { return v >= 0.0f ? std::min(v, 1.0f) : 0.0f; }
};
