#include "effects/filters.h"

#include <algorithm>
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

    // Locals, so the sample stores cannot alias the state and it stays in registers.
    LadderFilter filterL = filters[0];
    LadderFilter filterR = filters[1];
    EnvelopeFollower env0 = follower;
    CParamSmooth cutSmooth = cutoffSmooth;
    CParamSmooth resSmooth = resonanceSmooth;

    // Each stretch first works out the settings of every sample, then runs the ladders:
    // the corner's arithmetic never waits on the filters' feedback loop, nor they on it.
    constexpr int kStretch = 64;
    LadderFilter::Coefficients settings[kStretch];
    for (int start = 0; start < numSamples; start += kStretch)
    {
        const int n = std::min(kStretch, numSamples - start);
        float* l = left + start;
        for (int i = 0; i < n; ++i)
        {
            env0.process(l[i]);
            const float r = resSmooth.process(res);
            const float cs = cutSmooth.process(filterCutoffControl(env0.envelope, cut, env));
            filterL.SetFilterMode(mode);
            filterL.SetFreq(ladderCutoffHz(cs, sampleRate));
            filterL.SetRes(ladderResonance(r));
            settings[i] = filterL.getCoefficients();
        }
        if (right != nullptr)
        {
            // Both channels in one loop: their feedback loops run side by side.
            float* r = right + start;
            for (int i = 0; i < n; ++i)
            {
                l[i] = filterL.Process(l[i], settings[i]);
                r[i] = filterR.Process(r[i], settings[i]);
            }
        }
        else
        {
            for (int i = 0; i < n; ++i)
                l[i] = filterL.Process(l[i], settings[i]);
        }
    }

    filters[0] = filterL;
    if (right != nullptr)
    {
        // The partner takes the settings of the last sample, as if it had been given them.
        filterR.copySettingsFrom(filterL);
        filters[1] = filterR;
    }
    follower = env0;
    cutoffSmooth = cutSmooth;
    resonanceSmooth = resSmooth;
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

    CHighLifeFilter filterL = filters[0];
    CHighLifeFilter filterR = filters[1];
    EnvelopeFollower env0 = follower;
    CParamSmooth cutSmooth = cutoffSmooth;
    CParamSmooth resSmooth = resonanceSmooth;
    for (int i = 0; i < numSamples; ++i)
    {
        env0.process(left[i]);
        const float r = resSmooth.process(res);
        const float cs = cutSmooth.process(filterCutoffControl(env0.envelope, cut, env));
        const float cutoff = cs * 0.8f;
        const float resonance = highpassResonance(r);
        left[i] = filterL.work(left[i], cutoff, resonance, CHighLifeFilter::kHighPass);
        if (right != nullptr)
            right[i] = filterR.work(right[i], cutoff, resonance, CHighLifeFilter::kHighPass);
    }
    filters[0] = filterL;
    filters[1] = filterR;
    follower = env0;
    cutoffSmooth = cutSmooth;
    resonanceSmooth = resSmooth;
}
