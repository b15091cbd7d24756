#include "effects/vibratox.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kTwoPi = 6.28318530717959f;

// The LFO runs ahead of the ring in chunks: its sines then issue back to back instead of
// waiting behind the interpolation.
constexpr int kChunk = 64;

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

namespace {

// Where one sample reads the ring and writes it.
struct Tap
{
    int j; // first of the four points
    float f; // fraction between the second and third
    int writePos;
};

// One vibrato's modulation in locals for the length of a block: LFO, depth smoother and
// ring position. It does not depend on the signal, so two vibratos in the same state
// can share it.
struct Modulation
{
    explicit Modulation(const Vibratox& v)
        : size(v.ring.size), sizeF(static_cast<float>(v.ring.size)),
          span(static_cast<float>(static_cast<int>(0.002f * v.sampleRate))),
          step(v.lfo.frequency * kTwoPi / v.sampleRate), target(v.depth), triangle(v.lfo.waveform == 1),
          phase(v.lfo.phase), writePos(v.ring.writePos), smooth(v.depthSmooth)
    {
    }

    static bool same(const Vibratox& a, const Vibratox& b)
    {
        return a.sampleRate == b.sampleRate && a.lfo.frequency == b.lfo.frequency && a.lfo.phase == b.lfo.phase
            && a.lfo.waveform == b.lfo.waveform && a.depth == b.depth && a.depthSmooth.a == b.depthSmooth.a
            && a.depthSmooth.b == b.depthSmooth.b && a.depthSmooth.z == b.depthSmooth.z
            && a.ring.size == b.ring.size && a.ring.writePos == b.ring.writePos;
    }

    void store(Vibratox& v) const
    {
        v.lfo.phase = phase;
        v.ring.writePos = writePos;
        v.depthSmooth = smooth;
    }

    // The LFO's value (0..1), then one step on.
    float lfoValue()
    {
        float l;
        if (triangle)
            l = phase < kPi ? phase / kPi : (kTwoPi - phase) / kPi;
        else
            l = (std::sin(phase) + 1.0f) * 0.5f;
        phase += step;
        while (phase > kTwoPi)
            phase -= kTwoPi;
        return l;
    }

    // The tap for LFO value l; the write position moves on.
    Tap next(float l)
    {
        const float dm = smooth.process(target);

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
        const Tap tap{j, r - static_cast<float>(j), writePos};
        if (++writePos >= size)
            writePos = 0;
        return tap;
    }

    int size;
    float sizeF;
    float span;
    float step;
    float target;
    bool triangle;
    float phase;
    int writePos;
    CParamSmooth smooth;
};

// Four-point, third-order Hermite (Catmull-Rom) read at the tap, then the input is
// written, mirrored into the margin when it lands in the first three entries.
float readWrite(float* data, int size, const Tap& t, float x)
{
    const float ym1 = data[t.j];
    const float y0 = data[t.j + 1];
    const float y1 = data[t.j + 2];
    const float y2 = data[t.j + 3];
    const float c0 = y0;
    const float c1 = 0.5f * (y1 - ym1);
    const float c2 = ym1 - 2.5f * y0 + 2.0f * y1 - 0.5f * y2;
    const float c3 = 0.5f * (y2 - ym1) + 1.5f * (y0 - y1);

    data[t.writePos] = x;
    if (t.writePos < 3)
        data[t.writePos + size] = x;

    const float f = t.f;
    return ((c3 * f + c2) * f + c1) * f + c0;
}

} // namespace

void Vibratox::process(float* buffer, int count)
{
    Modulation m(*this);
    float* const data = ring.data.data();
    float l[kChunk];
    for (int start = 0; start < count; start += kChunk)
    {
        const int n = std::min(kChunk, count - start);
        for (int i = 0; i < n; ++i)
            l[i] = m.lfoValue();
        float* b = buffer + start;
        for (int i = 0; i < n; ++i)
            b[i] = readWrite(data, m.size, m.next(l[i]), b[i]);
    }
    m.store(*this);
}

void Vibratox::processPair(Vibratox& first, Vibratox& second, float* b0, float* b1, int count)
{
    float* const dataA = first.ring.data.data();
    float* const dataB = second.ring.data.data();
    Modulation mA(first);
    Modulation mB(second);
    // The engine drives both channels alike, so one modulation usually serves both. With
    // one buffer (b0 == b1) the second vibrato reads the first one's output back.
    const bool shared = Modulation::same(first, second);
    float lA[kChunk];
    float lB[kChunk];
    for (int start = 0; start < count; start += kChunk)
    {
        const int n = std::min(kChunk, count - start);
        for (int i = 0; i < n; ++i)
            lA[i] = mA.lfoValue();
        if (!shared)
            for (int i = 0; i < n; ++i)
                lB[i] = mB.lfoValue();
        float* c0 = b0 + start;
        float* c1 = b1 + start;
        if (shared)
        {
            for (int i = 0; i < n; ++i)
            {
                const Tap t = mA.next(lA[i]);
                c0[i] = readWrite(dataA, mA.size, t, c0[i]);
                c1[i] = readWrite(dataB, mA.size, t, c1[i]);
            }
        }
        else
        {
            for (int i = 0; i < n; ++i)
            {
                c0[i] = readWrite(dataA, mA.size, mA.next(lA[i]), c0[i]);
                c1[i] = readWrite(dataB, mB.size, mB.next(lB[i]), c1[i]);
            }
        }
    }
    mA.store(first);
    if (shared)
        mA.store(second);
    else
        mB.store(second);
}
