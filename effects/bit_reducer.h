#pragma once

#include <cstdint>

// Sample-and-hold rate reducer with dry/wet: every holdLength-th sample of the running
// sample count is held for both channels. Amplitudes are not quantised. The count runs
// on across blocks and across slot changes.
class BitReduzer
{
public:
    // v 0..1 (clamped) gives a hold length of trunc(24 v + 1) = 1..25 samples.
    void setReduceRate(float v);
    // Wet fraction 0..1 (clamped).
    void setDryWet(float v);

    // Always processes channels[0] and channels[1], which may name one buffer.
    void process(float** channels, int count);

    // Kept modulo the least common multiple of every hold length (1..25), so it never
    // overflows and (phase + i) mod holdLength is unchanged.
    int64_t phase = 0;
    int holdLength = 1;
    float heldL = 0.0f;
    float heldR = 0.0f;
    float mix = 1.0f;
};
