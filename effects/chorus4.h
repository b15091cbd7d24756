#pragma once

#include <array>
#include <memory>

#include "engine/param_smooth.h"

// Stereo chorus: one sine LFO reads two modulated delay lines in quadrature (the right
// tap a quarter period after the left), the taps are added to the dry signal and a
// mid/side stage widens the result. Lines are 2^16 samples so every index wraps with a
// 16-bit mask; the longest delay (152 ms at up to 192 kHz, 29184 samples) fits with room.
class Chorus4
{
public:
    static constexpr int kTableSize = 65536;
    static constexpr int kLineSize = 65536;
    static constexpr int kMask = kLineSize - 1;

    // Allocates the lines and prepares for 44100 Hz, so a block before the first init is safe.
    Chorus4();

    // Any thread while audio is stopped, or the audio thread on a slot switch: clears the
    // lines and LFO, restarts the smoothers. Never allocates.
    void init(int sampleRate);

    // Normalised values, clamped to 0..1 before mapping: rate v * 10 Hz, delay
    // v^2 * 0.15 + 0.002 s, depth, level and spread as they are.
    void setRate(float value) { rate = clampUnit(value) * 10.0; }
    void setDelay(float value)
    {
        const double v = clampUnit(value);
        delay = v * v * 0.15 + 0.002;
    }
    void setDepth(float value) { depth = clampUnit(value); }
    void setLevel(float value) { level = clampUnit(value); }
    void setSpread(float value) { spread = clampUnit(value); }

    // In place is allowed; in[1] may equal in[0] (one channel).
    void process(float** in, float** out, int count);

    int sampleRate = 44100;
    int fs = 44100;
    float invFs = 1.0f / 44100.0f;
    float halfFs = 22050.0f;
    double rate = 3.0;
    double delay = 0.026;
    double depth = 0.12;
    double level = 0.7;
    double spread = 0.0;
    float phase = 0.0f;
    float prevPhase = 0.0f;
    float delayNow = 0.0f;
    float prevDelayNow = 0.0f;
    int writeIndex = 0;
    CParamSmooth depthSmooth{20.0f, 44100.0f};
    CParamSmooth levelSmooth{20.0f, 44100.0f};
    CParamSmooth spreadSmooth{20.0f, 44100.0f};
    std::unique_ptr<float[]> lineL;
    std::unique_ptr<float[]> lineR;
    std::array<float, kTableSize> sineTable;

private:
    static double clampUnit(float v) { return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; }
};
