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

    // index 0 rate (v * 10 Hz), 1 delay (v^2 * 0.15 + 0.002 s), 2 depth, 3 level, 4 spread;
    // values are clamped to 0..1 before mapping and stored raw for getParameter.
    void setParameter(int index, float value);
    float getParameter(int index) const;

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
    std::array<float, 5> raw{};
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
};
