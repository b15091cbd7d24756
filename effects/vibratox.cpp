#include "effects/vibratox.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kTwoPi = 6.28318530717959f;

// Eight samples keep the longest read (1.5 * 2 ms + 3) inside the ring even at rates far
// below any host's, where 4 ms would round to almost nothing.
constexpr int kMinRingSize = 8;

int ringSizeFor(float sampleRate)
{
    return std::max(kMinRingSize, static_cast<int>(2.0f * 0.002f * sampleRate));
}

} // namespace

Vibratox::Vibratox()
{
    ring.data.assign(static_cast<size_t>(ringSizeFor(192000.0f) + 3), 0.0f);
    init(44100.0f);
}

void Vibratox::init(float newSampleRate)
{
    if (!(newSampleRate > 0.0f && newSampleRate < 1e7f))
        newSampleRate = 44100.0f;
    sampleRate = newSampleRate;
    lfo.sampleRate = newSampleRate;
    lfo.frequency = 2.0f;
    const int size = ringSizeFor(newSampleRate);
    if (ring.data.size() < static_cast<size_t>(size + 3))
        ring.data.resize(static_cast<size_t>(size + 3), 0.0f);
    ring.size = size;
    if (ring.writePos >= size)
        ring.writePos = 0;
    depthSmooth.init(120.0f, newSampleRate);
}

void Vibratox::setFrequency(float hz)
{
    lfo.frequency = hz > 0.0f ? (hz < 40.0f ? hz : 40.0f) : 0.0f;
}

void Vibratox::setDepth(float value)
{
    depth = value > 0.0f ? (value < 1.5f ? value : 1.5f) : 0.0f;
}

void Vibratox::setWaveform(int value)
{
    lfo.waveform = value == 1 ? 1 : 0;
}

void Vibratox::process(float* buffer, int count)
{
    float* const data = ring.data.data();
    const int size = ring.size;
    const float sizeF = static_cast<float>(size);
    const float span = static_cast<float>(static_cast<int>(0.002f * sampleRate));
    const float step = lfo.frequency * kTwoPi / sampleRate;
    const float target = depth;
    const bool triangle = lfo.waveform == 1;
    float phase = lfo.phase;
    int writePos = ring.writePos;

    for (int i = 0; i < count; ++i)
    {
        float l;
        if (triangle)
            l = phase < kPi ? phase / kPi : (kTwoPi - phase) / kPi;
        else
            l = (std::sin(phase) + 1.0f) * 0.5f;
        phase += step;
        while (phase > kTwoPi)
            phase -= kTwoPi;

        const float dm = depthSmooth.process(target);

        // The position can round to exactly `size`; it must stay below it, or the
        // four-point read would run one entry past the margin.
        float r = static_cast<float>(writePos - 1) - (dm * l * span + 3.0f);
        if (r < 0.0f)
            r += sizeF;
        if (r >= sizeF)
            r -= sizeF;
        if (!(r >= 0.0f && r < sizeF))
            r = 0.0f;

        const int j = static_cast<int>(r);
        const float f = r - static_cast<float>(j);
        const float ym1 = data[j];
        const float y0 = data[j + 1];
        const float y1 = data[j + 2];
        const float y2 = data[j + 3];
        const float c0 = y0;
        const float c1 = 0.5f * (y1 - ym1);
        const float c2 = ym1 - 2.5f * y0 + 2.0f * y1 - 0.5f * y2;
        const float c3 = 0.5f * (y2 - ym1) + 1.5f * (y0 - y1);

        const float x = buffer[i];
        data[writePos] = x;
        if (writePos < 3)
            data[writePos + size] = x;
        if (++writePos >= size)
            writePos = 0;

        buffer[i] = ((c3 * f + c2) * f + c1) * f + c0;
    }
    lfo.phase = phase;
    ring.writePos = writePos;
}
