#pragma once

#include <vector>

#include "engine/param_smooth.h"

// Low-frequency oscillator of the vibrato: sine or triangle, unipolar (0..1).
struct Lfo2
{
    float sampleRate = 44100.0f;
    float frequency = 2.0f;
    float phase = 0.0f; // radians, 0..2*pi
    int waveform = 0; // 0 sine, 1 triangle
};

// Pitch vibrato for one channel: a short ring read at an LFO-modulated distance with
// four-point (Catmull-Rom style Hermite) interpolation. The longest distance is
// 1.5 * 2 ms + 3 samples inside a ring of 4 ms.
class Vibratox
{
public:
    // A ring of `size` samples plus three entries that mirror its first three, so the
    // four-point read at any position below `size` never wraps.
    struct RingBuffer
    {
        std::vector<float> data;
        int writePos = 0;
        int size = 0;
    };

    // Reserves a ring for 192 kHz and prepares for 44100 Hz, so no later init at a usual
    // rate allocates and a block before the first init is safe.
    Vibratox();

    // Main thread, audio stopped. Keeps the ring's samples; grows it only for rates above
    // 192 kHz. The depth smoother (120 ms) restarts from 0.
    void init(float sampleRate);

    // Audio thread, once per block: rate in Hz, depth 0..1.5 (distance in units of 2 ms),
    // waveform 0 sine or 1 triangle. Out-of-range values are clamped.
    void setFrequency(float hz);
    void setDepth(float value);
    void setWaveform(int value);

    // In place on one channel.
    void process(float* buffer, int count);

    // Two vibratos sample by sample, `first` on b0 and `second` on b1. When b0 and b1 are
    // one buffer the second hears the first's output, as if the two ran one after the other.
    static void processPair(Vibratox& first, Vibratox& second, float* b0, float* b1, int count);

    float sampleRate = 44100.0f;
    Lfo2 lfo;
    RingBuffer ring;
    float depth = 0.5f;
    CParamSmooth depthSmooth{120.0f, 44100.0f};
};
