#include "effects/filters.h"

#include <cmath>

namespace {

constexpr double kAttackMs = 10.0;
constexpr double kReleaseMs = 250.0;
constexpr float kSmoothMs = 60.0f;

float finiteOr(float v, float fallback)
{
    return std::isfinite(v) ? v : fallback;
}

float usableRate(double sampleRate)
{
    return (std::isfinite(sampleRate) && sampleRate >= 1.0) ? static_cast<float>(sampleRate) : 44100.0f;
}

} // namespace

float filterCutoffControl(double envelope, float cut, float env)
{
    const float knob = static_cast<float>(cut * 0.88);
    float c = static_cast<float>(0.2 * envelope * env * 3.0 + knob);
    if (!(c >= 0.1f))
        return 0.01f;
    if (c > 1.0f)
        return 1.0f;
    return c * c;
}

LadderFilterEffect::LadderFilterEffect(LadderFilter::FilterMode filterMode, float drive)
    : mode(filterMode), inputDrive(drive)
{
    prepare(44100.0);
}

void LadderFilterEffect::prepare(double rate)
{
    sampleRate = usableRate(rate);
    for (LadderFilter& filter : filters)
    {
        filter.Init(sampleRate);
        filter.SetInputDrive(inputDrive);
        filter.SetFilterMode(mode);
    }
    cutoffSmooth.init(kSmoothMs, sampleRate);
    resonanceSmooth.init(kSmoothMs, sampleRate);
    follower.setup(kAttackMs, kReleaseMs, static_cast<int>(sampleRate));
}

void LadderFilterEffect::process(float** buffers, int numSamples, int channels, float cut, float res, float env)
{
    float* left = buffers[0];
    float* right = channels >= 2 ? buffers[1] : nullptr;
    res = finiteOr(res, 0.0f);
    for (int i = 0; i < numSamples; ++i)
    {
        follower.process(left[i]);
        const float r = resonanceSmooth.process(res);
        const float cs = cutoffSmooth.process(filterCutoffControl(follower.envelope, cut, env));
        const float freqHz = ladderCutoffHz(cs, sampleRate);
        const float resonance = ladderResonance(r);

        filters[0].SetFilterMode(mode);
        filters[0].SetFreq(freqHz);
        filters[0].SetRes(resonance);
        left[i] = filters[0].Process(left[i]);
        if (right != nullptr)
        {
            filters[1].copySettingsFrom(filters[0]);
            right[i] = filters[1].Process(right[i]);
        }
    }
}

HighpassFilterEffect::HighpassFilterEffect()
{
    prepare(44100.0);
}

void HighpassFilterEffect::prepare(double rate)
{
    const float sampleRate = usableRate(rate);
    for (CHighLifeFilter& filter : filters)
        filter.clear_filter();
    cutoffSmooth.init(kSmoothMs, sampleRate);
    resonanceSmooth.init(kSmoothMs, sampleRate);
    follower.setup(kAttackMs, kReleaseMs, static_cast<int>(sampleRate));
}

void HighpassFilterEffect::process(float** buffers, int numSamples, int channels, float cut, float res, float env)
{
    float* left = buffers[0];
    float* right = channels >= 2 ? buffers[1] : nullptr;
    res = finiteOr(res, 0.0f);
    for (int i = 0; i < numSamples; ++i)
    {
        follower.process(left[i]);
        const float r = resonanceSmooth.process(res);
        const float cs = cutoffSmooth.process(filterCutoffControl(follower.envelope, cut, env));
        const float cutoff = cs * 0.8f;
        const float resonance = highpassResonance(r);
        left[i] = filters[0].work(left[i], cutoff, resonance, CHighLifeFilter::kHighPass);
        if (right != nullptr)
            right[i] = filters[1].work(right[i], cutoff, resonance, CHighLifeFilter::kHighPass);
    }
}
