#include "effects/phaser.h"

#include <algorithm>
#include <cmath>

namespace {

float clampUnit(float v)
{
    return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;
}

} // namespace

void PhaserSide::resume(double newSampleRate, float minHz, float maxHz)
{
    sampleRate = newSampleRate;
    increment = static_cast<float>(kTwoPi * 0.5 / sampleRate);
    const float nyquist = static_cast<float>(sampleRate / 2.0);
    dmin = minHz / nyquist;
    dmax = maxHz / nyquist;
}

void PhaserSide::setRate(float hz)
{
    increment = static_cast<float>(clampUnit(hz) / sampleRate * kTwoPi);
}

void PhaserSide::setFeedback(float v)
{
    feedback = 0.94f * clampUnit(v);
}

void PhaserSide::setDepth(float v)
{
    depth = clampUnit(v);
}

namespace {

// The LFO runs ahead of the filters in chunks: its sines then issue back to back instead
// of waiting behind the allpass chain.
constexpr int kChunk = 64;

// One side's state in locals for the length of a block.
struct PhaserRun
{
    explicit PhaserRun(const PhaserSide& side)
        : dmin(side.dmin), range(side.dmax - side.dmin), inc(side.increment), fb(side.feedback),
          wetGain(side.depth), phase(side.phase), last(side.last), a(side.coef[0]),
          s0(side.state[0]), s1(side.state[1]), s2(side.state[2]), s3(side.state[3]), s4(side.state[4]),
          s5(side.state[5])
    {
    }

    void store(PhaserSide& side) const
    {
        side.phase = phase;
        side.last = last;
        side.state = {s0, s1, s2, s3, s4, s5};
        side.coef.fill(a);
    }

    // The LFO's value, then one increment on.
    float sweep()
    {
        const float s = std::sin(phase);
        phase += inc;
        if (phase >= PhaserSide::kTwoPi)
            phase -= PhaserSide::kTwoPi;
        return s;
    }

    float filter(float x, float s)
    {
        const float d = dmin + range * ((s + 1.0f) * 0.5f);
        a = (1.0f - d) / (1.0f + d);

        float y = x + fb * last;
        float o;
        o = s0 - a * y; s0 = y + a * o; y = o;
        o = s1 - a * y; s1 = y + a * o; y = o;
        o = s2 - a * y; s2 = y + a * o; y = o;
        o = s3 - a * y; s3 = y + a * o; y = o;
        o = s4 - a * y; s4 = y + a * o; y = o;
        o = s5 - a * y; s5 = y + a * o; y = o;
        last = y;
        return (x + wetGain * y) * 0.8f;
    }

    float dmin, range, inc, fb, wetGain, phase, last, a;
    float s0, s1, s2, s3, s4, s5;
};

} // namespace

void PhaserSide::process(float* buffer, int count)
{
    PhaserRun run(*this);
    float s[kChunk];
    for (int start = 0; start < count; start += kChunk)
    {
        const int n = std::min(kChunk, count - start);
        for (int i = 0; i < n; ++i)
            s[i] = run.sweep();
        float* b = buffer + start;
        for (int i = 0; i < n; ++i)
            b[i] = run.filter(b[i], s[i]);
    }
    run.store(*this);
}

void PhaserSide::processPair(PhaserSide& left, PhaserSide& right, float* b0, float* b1, int count)
{
    PhaserRun runL(left);
    PhaserRun runR(right);
    // The engine sets both rates alike, so both LFOs stay in step and share one sine.
    // With one buffer (b0 == b1) the right side reads the left side's output back.
    const bool shared = left.phase == right.phase && left.increment == right.increment;
    float sL[kChunk];
    float sR[kChunk];
    const float* sweepR = shared ? sL : sR;
    for (int start = 0; start < count; start += kChunk)
    {
        const int n = std::min(kChunk, count - start);
        for (int i = 0; i < n; ++i)
            sL[i] = runL.sweep();
        if (!shared)
            for (int i = 0; i < n; ++i)
                sR[i] = runR.sweep();
        float* c0 = b0 + start;
        float* c1 = b1 + start;
        for (int i = 0; i < n; ++i)
        {
            c0[i] = runL.filter(c0[i], sL[i]);
            c1[i] = runR.filter(c1[i], sweepR[i]);
        }
    }
    if (shared)
        runR.phase = runL.phase;
    runL.store(left);
    runR.store(right);
}
