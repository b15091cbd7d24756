#pragma once

// Second-order IIR section with coefficients from Robert Bristow-Johnson's "Cookbook
// formulae for audio EQ biquad filter coefficients". Coefficients are normalised by a0;
// the state is direct form I in double precision, so the recursion keeps its accuracy
// at the low corner frequencies an oversampled design produces.
//
// Frequencies are normalised to the Nyquist frequency of the rate the filter runs at
// (0 < f < 1). Setters run on the audio thread but are meant for occasional calls;
// process() works in place when source and destination are the same buffer.
class Biquad
{
public:
    // Low-pass with a resonance in dB: Q = 10^(dB / 20), so 0 dB is Q = 1.
    void setLowpassParams(double frequency, double resonanceDb);
    // High-pass with a resonance in dB, as for the low-pass.
    void setHighpassParams(double frequency, double resonanceDb);
    // Band-pass with a constant 0 dB peak gain at the centre frequency.
    void setBandpassParams(double frequency, double q);

    void reset() { x1 = x2 = y1 = y2 = 0.0; }

    float processSample(float input)
    {
        const double x = input;
        const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return static_cast<float>(y);
    }

    void process(const float* source, float* destination, int numFrames)
    {
        for (int i = 0; i < numFrames; ++i)
            destination[i] = processSample(source[i]);
    }

    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
    double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;

private:
    void setNormalized(double nb0, double nb1, double nb2, double na0, double na1, double na2);
};
