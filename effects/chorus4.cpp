#include "effects/chorus4.h"

#include <algorithm>
#include <cmath>
#include <cstring>

Chorus4::Chorus4()
    : lineL(new float[kLineSize]()), lineR(new float[kLineSize]())
{
    // One period; 9.58738e-5 is 2*pi / 65536 as the table has always been built.
    for (int i = 0; i < kTableSize; ++i)
        sineTable[i] = static_cast<float>(std::sin(i * 9.58738e-5));
    init(44100);
}

void Chorus4::init(int newSampleRate)
{
    // The table depends on nothing but its size, so it is filled once at construction;
    // re-init on a slot switch then stays a bounded clear on the audio thread.
    sampleRate = newSampleRate;
    fs = std::clamp(newSampleRate, 1, 192000);
    invFs = 1.0f / static_cast<float>(fs);
    halfFs = 0.5f * static_cast<float>(fs);
    std::memset(lineL.get(), 0, sizeof(float) * kLineSize);
    std::memset(lineR.get(), 0, sizeof(float) * kLineSize);
    writeIndex = 0;
    phase = 0.0f;
    prevPhase = 0.0f;
    delayNow = 0.0f;
    prevDelayNow = 0.0f;
    const float rateHz = static_cast<float>(fs);
    depthSmooth.init(20.0f, rateHz);
    levelSmooth.init(20.0f, rateHz);
    spreadSmooth.init(20.0f, rateHz);
}

void Chorus4::process(float** in, float** out, int count)
{
    const float* in0 = in[0];
    const float* in1 = in[1];
    float* out0Buf = out[0];
    float* out1Buf = out[1];
    float* const lineLeft = lineL.get();
    float* const lineRight = lineR.get();
    const float* const table = sineTable.data();

    const double phaseStep = rate * invFs;
    const float depthTarget = static_cast<float>(depth);
    const float levelTarget = static_cast<float>(level);
    const float spreadTarget = static_cast<float>(spread);
    const float delayTarget = static_cast<float>(delay);
    const float half = halfFs;

    // Linear interpolation in the sine table at a phase in 0..1.
    auto sine = [table](float ph) {
        const float t = ph * static_cast<float>(kTableSize);
        const int j = static_cast<int>(t);
        const float fj = static_cast<float>(j);
        return (fj + 1.0f - t) * table[j & kMask] + (t - fj) * table[(j + 1) & kMask];
    };
    // Linear interpolation d samples behind the write position.
    auto tap = [](const float* line, int w, float d) {
        const int n = static_cast<int>(d);
        const float fn = static_cast<float>(n);
        return (fn + 1.0f - d) * line[(w - n) & kMask] + (d - fn) * line[(w - n - 1) & kMask];
    };

    int w = writeIndex & kMask;
    float prev = prevPhase;
    float delayState = prevDelayNow;
    for (int i = 0; i < count; ++i)
    {
        const float dp = depthSmooth.process(depthTarget);
        const float lv = levelSmooth.process(levelTarget);

        lineLeft[w] = in0[i];
        // frac(): the step is below one cycle and the phase within 0..1, so one subtraction
        // gives what floor would, without a library call on the recursion's path.
        double p = phaseStep + prev;
        if (p >= 1.0)
        {
            p -= 1.0;
            if (p >= 1.0)
                p -= std::floor(p);
        }
        const float ph = static_cast<float>(p);
        const float sL = sine(ph);
        delayState = 0.999f * delayState + 0.001f * delayTarget;

        const float dL = (sL * dp + 1.0f) * delayState * half;
        const float left = tap(lineLeft, w, dL) * lv + lineLeft[w];
        out0Buf[i] = left;

        // Read after the left result is stored: with one channel the right path hears it.
        lineRight[w] = in1[i];
        float phR = ph + 0.25f;
        if (phR >= 1.0f)
            phR -= 1.0f;
        const float sR = sine(phR);
        const float dR = (sR * dp + 1.0f) * delayState * half;
        out1Buf[i] = in1[i] + lv * tap(lineRight, w, dR);

        w = (w + 1) & kMask;
        prev = ph;

        const float sp = spreadSmooth.process(spreadTarget);
        const float a = out0Buf[i];
        const float b = out1Buf[i];
        const float g = 1.0f - lv * 0.25f;
        const float width = sp * 1.05f + 1.0f;
        const float side = width * (a - b);
        out0Buf[i] = (a + b + side) * g * 0.5f;
        out1Buf[i] = (a + b - side) * g * 0.5f;
    }
    writeIndex = w;
    prevPhase = prev;
    phase = prev;
    delayNow = delayState;
    prevDelayNow = delayState;
}
