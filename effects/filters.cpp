#include "effects/filters.h"
#include "effects/dsp/wide_vectors.h"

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


LadderFilterEffect::LadderFilterEffect(LadderFilter::FilterMode filterMode, float drive)
    : mode(filterMode), inputDrive(drive)
{
    wideVectors = cpuHasWideVectors();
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
    if (wideVectors)
        processWide(buffers, numSamples, channels, cut, res, env);
    else
        processBaseline(buffers, numSamples, channels, cut, res, env);
}

void LadderFilterEffect::processWide(float** buffers, int numSamples, int channels, float cut, float res, float env)
{
    processBlock(buffers, numSamples, channels, cut, res, env);
}

void LadderFilterEffect::processBaseline(float** buffers, int numSamples, int channels, float cut, float res,
                                         float env)
{
    processBlock(buffers, numSamples, channels, cut, res, env);
}

[[gnu::always_inline]] inline void LadderFilterEffect::processBlock(float** buffers, int numSamples, int channels,
                                                                     float cut, float res, float env)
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
    filterL.SetFilterMode(mode);

    // Each stretch first follows the controls through every sample, then works out the
    // coefficients of all of them, eight at a time, then runs the ladders: the corner's
    // arithmetic never waits on the filters' feedback loop, nor they on it. Every sample
    // gets the coefficients the filter would hold after SetFreq and SetRes with its
    // settings, which depend on nothing else.
    constexpr int kStretch = LadderFilter::kRows;
    alignas(32) float freqHz[kStretch];
    alignas(32) float resonance[kStretch];
    LadderFilter::CoefficientRows settings;
    for (int start = 0; start < numSamples; start += kStretch)
    {
        const int n = std::min(kStretch, numSamples - start);
        float* l = left + start;
        for (int i = 0; i < n; ++i)
        {
            env0.process(l[i]);
            const float r = resSmooth.process(res);
            const float cs = cutSmooth.process(filterCutoffControl(env0.envelope, cut, env));
            freqHz[i] = filterL.heldFreq(ladderCutoffHz(cs, sampleRate));
            resonance[i] = LadderFilter::heldResonance(ladderResonance(r));
        }
        // The coefficients are worked out eight at a time; the lanes past the stretch
        // repeat its last setting.
        for (int i = n; i % 8 != 0; ++i)
        {
            freqHz[i] = freqHz[n - 1];
            resonance[i] = resonance[n - 1];
        }
        filterL.coefficientsFor(freqHz, resonance, n, settings);
        // The filter keeps the settings of the stretch's last sample.
        filterL.SetFreq(freqHz[n - 1]);
        filterL.SetRes(resonance[n - 1]);
        if (right != nullptr)
        {
            // Both channels in one loop: their feedback loops run side by side.
            float* r = right + start;
            for (int i = 0; i < n; ++i)
            {
                const LadderFilter::Coefficients c = settings.row(i);
                l[i] = filterL.Process(l[i], c);
                r[i] = filterR.Process(r[i], c);
            }
        }
        else
        {
            for (int i = 0; i < n; ++i)
                l[i] = filterL.Process(l[i], settings.row(i));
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
