#include "effects/phaser.h"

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

void PhaserSide::process(float* buffer, int count)
{
    const float range = dmax - dmin;
    const float inc = increment;
    const float fb = feedback;
    const float wetGain = depth;
    float ph = phase;
    float y0 = last;
    float s0 = state[0], s1 = state[1], s2 = state[2], s3 = state[3], s4 = state[4], s5 = state[5];
    float a = coef[0];
    for (int i = 0; i < count; ++i)
    {
        const float s = std::sin(ph);
        ph += inc;
        if (ph >= kTwoPi)
            ph -= kTwoPi;

        const float d = dmin + range * ((s + 1.0f) * 0.5f);
        a = (1.0f - d) / (1.0f + d);

        const float x = buffer[i];
        float y = x + fb * y0;
        float o;
        o = s0 - a * y; s0 = y + a * o; y = o;
        o = s1 - a * y; s1 = y + a * o; y = o;
        o = s2 - a * y; s2 = y + a * o; y = o;
        o = s3 - a * y; s3 = y + a * o; y = o;
        o = s4 - a * y; s4 = y + a * o; y = o;
        o = s5 - a * y; s5 = y + a * o; y = o;
        y0 = y;
        buffer[i] = (x + wetGain * y) * 0.8f;
    }
    phase = ph;
    last = y0;
    state = {s0, s1, s2, s3, s4, s5};
    coef.fill(a);
}
