#pragma once

#include <array>

#include "effects/dsp/half_band.h"
#include "effects/tube_table.h"

// Circuit-model fuzz for one channel: a fifth-order input filter whose coefficients are
// polynomials in two smoothed controls (drive and gain), then three triode stages, each
// with an input low-pass, a cathode feedback low-pass, the tube table and an output DC
// blocker. The coefficients are a discretisation at 44.1 kHz and are used unchanged at
// every host rate, so the response per sample does not depend on the rate.
class Fuzz
{
public:
    Fuzz();

    // Written before every block (audio thread). drive 0..1 (the knob), gainValue
    // 0.1..1 (0.9 x the knob + 0.1); values outside are clamped, as the input filter
    // is only stable for controls in that range.
    void setDrive(float value);
    void setGainValue(float value);
    float drive = 0.5f;
    float gainValue = 0.9f;

    // Zeroes the smoothed controls and all filter and stage state.
    void init();
    void process(float* samples, int count);
    // Two instances on two channels, same result as left.process then right.process,
    // with the channels as the two lanes of one vector.
    static void processPair(Fuzz& left, Fuzz& right, float* l, float* r, int count);
    // Processes channel 0 and copies it to channel 1.
    void processMono(float** channels, int count);

    // Each stage's tube table at `factor` times the rate (1, 2 or 4; set between blocks)
    // on the way to the output. The filters around it are defined per sample at 44.1 kHz
    // and stay at the host rate, so the tone does not move; only the table's new harmonics
    // get room. The cathode feedback keeps reading the table at the host rate: the
    // resampling filters' few samples of delay inside that loop would move the response.
    void setOversampling(int factor)
    {
        for (int k = 0; k < 3; ++k)
        {
            oversamplers[k].setFactor(factor);
            oversampledZ1[k] = stages[k].Z1;
        }
    }
    void processOversampled(float* samples, int count);
    std::array<HalfBand::Oversampler, 3> oversamplers;
    std::array<double, 3> oversampledZ1{}; // each stage's previous oversampled table output

    // processPair uses the 256-bit era's instruction encodings where the processor has
    // them; this keeps it on the baseline ones, so a test can compare the two.
    void useBaselineVectors() { wideVectors = false; }

    struct Stage
    {
        double K = 0.0; // input low-pass
        double q1 = 0.0, q2 = 0.0; // previous section outputs
        double L = 0.0; // cathode low-pass
        double Z1 = 0.0, Z2 = 0.0; // previous table outputs, less the resting level
        double o = 0.0; // DC blocker output
        double previousInput = 0.0;
    };

    double A = 0.0;
    double B = 0.0;
    std::array<double, 5> w{}; // w[n-1] .. w[n-5]
    std::array<Stage, 3> stages{};
    static constexpr double Fs = 44100.0; // rate of the coefficient set
    const TubeTable* tube;
    bool wideVectors = false; // checked at construction; both paths give the same bits

};
