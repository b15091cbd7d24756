#pragma once

#include <array>

// One side of the phaser: six first-order allpass stages share one coefficient swept by
// a sine LFO between dmin and dmax (normalised break frequencies), with feedback from the
// chain's output to its input; the allpass output is added to the dry signal.
struct PhaserSide
{
    // 2*pi as the LFO has always wrapped it (a hair below the float nearest 2*pi).
    static constexpr float kTwoPi = 6.283180236816406f;

    // Main thread, audio stopped: stores the rate, sets the LFO back to 0.5 Hz and
    // recomputes the sweep range from minHz..maxHz.
    void resume(double sampleRate, float minHz, float maxHz);

    // LFO rate in Hz (0..1), feedback 0..1 (scaled by 0.94), depth 0..1; values outside
    // 0..1 are clamped so the loop stays stable.
    void setRate(float hz);
    void setFeedback(float v);
    void setDepth(float v);

    // In place on one channel.
    void process(float* buffer, int count);

    // Both sides sample by sample, left on b0 and right on b1, so their two feedback
    // chains overlap in the pipeline. When b0 and b1 are one buffer the right side hears
    // the left side's output, as if the two ran one after the other.
    static void processPair(PhaserSide& left, PhaserSide& right, float* b0, float* b1, int count);

    std::array<float, 6> state{};
    std::array<float, 6> coef{};
    float dmin = 0.0f;
    float dmax = 0.0f;
    float feedback = 0.7f;
    float phase = 0.0f;
    float increment = 7.123787e-5f;
    float depth = 1.0f;
    float last = 0.0f;
    double sampleRate = 44100.0;
};
