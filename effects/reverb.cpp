#include "effects/reverb.h"

#include <algorithm>
#include <cmath>

namespace {

// Highest rate the tank is sized for; above it the lines keep this length, which only
// shortens the tail and keeps the allocation bounded.
constexpr int kMaxTankRate = 1000000;

float unitValue(float v)
{
    if (!(v >= 0.0f))
        return 0.0f;
    return v > 1.0f ? 1.0f : v;
}

// Nine delay times in ms spaced by equal ratios (a ninth of an octave apart), the
// longest 82 ms.
float baseTimeMs(int i)
{
    return 82.0f / std::pow(2.0f, static_cast<float>(8 - i) / 9.0f);
}

int32_t lengthOf(float samples)
{
    return reverbNextPrime(static_cast<int32_t>(samples));
}

} // namespace

int32_t reverbNextPrime(int32_t n)
{
    if (n < 2)
        return 1;
    for (int32_t m = n;; ++m)
    {
        bool prime = true;
        for (int32_t k = 2; static_cast<int64_t>(k) * k <= m; ++k)
        {
            if (m % k == 0)
            {
                prime = false;
                break;
            }
        }
        if (prime)
            return m;
    }
}

float reverbMap(float v)
{
    return (std::exp(2.9957323f * v) - 1.0f) / 19.0f;
}

Reverb3::Reverb3(int sampleRate)
{
    rate = std::clamp(sampleRate, 1, kMaxTankRate);
    const float r = static_cast<float>(rate);
    float t[9];
    for (int i = 0; i < 9; ++i)
        t[i] = baseTimeMs(i);

    int32_t combLength[2][kCombs];
    for (int l = 0; l < kCombs; ++l)
    {
        const int32_t longLength = lengthOf(1.008f * t[l] * r / 1000.0f);
        const int32_t shortLength = lengthOf(r * t[l] / 1000.0f);
        combLength[0][l] = (l % 2 == 0) ? longLength : shortLength;
        combLength[1][l] = (l % 2 == 0) ? shortLength : longLength;
    }
    int32_t diffuserLength[2][kDiffusers];
    for (int k = 0; k < kDiffusers; ++k)
    {
        diffuserLength[0][k] = lengthOf(0.105f * t[k + 3] * r / 1000.0f);
        diffuserLength[1][k] = lengthOf(0.1f * t[k + 3] * r / 1000.0f);
    }

    size_t total = 0;
    for (int side = 0; side < 2; ++side)
    {
        for (int l = 0; l < kCombs; ++l)
            total += static_cast<size_t>(combLength[side][l]);
        for (int k = 0; k < kDiffusers; ++k)
            total += static_cast<size_t>(diffuserLength[side][k]);
    }
    memory.assign(total, 0.0f);

    float* next = memory.data();
    for (int side = 0; side < 2; ++side)
    {
        for (int l = 0; l < kCombs; ++l)
        {
            combs[side][l].buffer = next;
            combs[side][l].length = combLength[side][l];
            next += combLength[side][l];
        }
        for (int k = 0; k < kDiffusers; ++k)
        {
            diffusers[side][k].buffer = next;
            diffusers[side][k].length = diffuserLength[side][k];
            next += diffuserLength[side][k];
        }
    }

    const float factor = 44100.0f / r;
    const float rateFactor = factor > 1.0f ? 1.0f : factor;
    toneA.rateFactor = rateFactor;
    toneB.rateFactor = rateFactor;
}

void Reverb3::clear()
{
    previousInput = 0.0f;
    std::fill(memory.begin(), memory.end(), 0.0f);
    for (auto& side : diffusers)
        for (auto& stage : side)
            stage.position = 0;
    toneA.clear();
    toneB.clear();
}

ReverbEngine::ReverbEngine()
{
    setDry(1.0f);
    setWet(0.5f);
    setSize(0.66f);
    setLoCut(0.85f);
    setHiCut(0.15f);
}

void ReverbEngine::prepare(double sampleRate)
{
    const double clamped = std::isfinite(sampleRate) ? std::clamp(sampleRate, 1.0, double(kMaxTankRate)) : 44100.0;
    tank = Reverb3(static_cast<int>(clamped));
    noise = RandomRamp();
    drySmooth.init(kSmoothMs, static_cast<float>(sampleRate));
    wetSmooth.init(kSmoothMs, static_cast<float>(sampleRate));
    setSize(sizeRaw);
    setLoCut(loCutRaw);
    setHiCut(hiCutRaw);
}

void ReverbEngine::setDry(float v)
{
    dryTarget = reverbMap(unitValue(v));
}

void ReverbEngine::setWet(float v)
{
    wetTarget = reverbMap(unitValue(v));
}

void ReverbEngine::setSize(float v)
{
    sizeRaw = unitValue(v);
    tank.size = 0.99f * (1.0f - reverbMap(1.0f - sizeRaw));
}

void ReverbEngine::setLoCut(float v)
{
    loCutRaw = unitValue(v);
    tank.loCut = reverbMap(loCutRaw);
}

void ReverbEngine::setHiCut(float v)
{
    hiCutRaw = unitValue(v);
    tank.hiCut = reverbMap(hiCutRaw);
}

void ReverbEngine::process(float* ch0, float* ch1, int numSamples)
{
    tank.prepareBlock();
    const float side = (width * 0.5f + 0.5f);
    const float cross = (1.0f - width) * 0.5f;
    for (int i = 0; i < numSamples; ++i)
    {
        const float dry = drySmooth.process(dryTarget);
        const float wet = wetSmooth.process(wetTarget);
        const float n = static_cast<float>(noise.nextSeed() & 0x7FFFFFFFu) * 4.656612873077393e-10f * 1e-9f;
        const float inL = ch0[i] + n;
        const float inR = ch1[i] + n;
        float l = inL;
        float r = inR;
        tank.processSample(l, r);
        const float a = side * wet;
        const float b = cross * wet;
        ch0[i] = a * l + b * r + dry * inL;
        ch1[i] = a * r + b * l + dry * inR;
    }
}
