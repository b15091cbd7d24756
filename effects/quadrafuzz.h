#pragma once

#include <array>

// Four-band fuzz for one channel: the input is oversampled eight times, split by four
// parallel biquads (low-pass, two band-passes, high-pass), each band is waveshaped with
// its own drive, and the sum is decimated back to the host rate and mixed with a little
// dry signal. The band filters are designed for eight times a fixed 44.1 kHz, so their
// corners follow the host rate. Audio thread throughout; nothing allocates.
class Quadrafuzz
{
public:
    enum Parameter : unsigned
    {
        kBypass,
        kMasterGain,
        kWetGain,
        kDryGain,
        kInputGain,
        kLowDrive,
        kLowMidDrive,
        kHighMidDrive,
        kHighDrive,
        kOversampling,
        kNumParameters
    };

    static constexpr int kBands = 4;
    static constexpr int kFactor = 8;
    static constexpr int kTaps = 64;
    static constexpr int kChunk = 64; // input samples per pass, so band data stays at 512
    static constexpr int kOversampledChunk = kChunk * kFactor;

    Quadrafuzz();

    // Normalised 0..1 values; unknown indices are ignored. Gains map v to
    // 10^((50v - 40) / 20) (-40..+10 dB), drives are used as they are (clamped to 0..1),
    // bypass is on above 0.5. Oversampling records 1, 2, 4 or 8 from trunc(3v), but only
    // the 8x path (the construction setting, which the engine never changes) is built.
    void setParameterValue(unsigned index, float value);
    float getParameterValue(unsigned index) const;

    // In place when in == out. Any count; work is done in chunks of kChunk samples.
    void process(const float* in, float* out, unsigned count);
    // Two independent instances on two channels, in place, with the same result as
    // left.process then right.process; their band filters run interleaved, which hides
    // the latency of each filter's recursion behind the other's.
    static void processPair(Quadrafuzz& left, Quadrafuzz& right, float* l, float* r, unsigned count);
    // Processes channel 0 and copies the result to channel 1.
    void processMono(float** channels, unsigned count);

    // The band waveshaper: x (3 + k) (pi / 9) / (|x| k + pi) with k = 150 drive.
    static float distort(float x, float drive);

    // The interpolation, the band stage and the decimation use 256-bit vectors where the
    // processor has them; this keeps them on the baseline path, so a test can compare.
    void useBaselineVectors() { wideVectors = false; }

    int oversamplingFactor() const { return factor; }
    const std::array<float, kTaps>& upKernel() const { return up; }
    const std::array<float, kTaps>& downKernel() const { return down; }

    // Band filter coefficients and state, one lane per band (low, low-mid, high-mid,
    // high). All four see the same input, so the input history is shared.
    struct BandFilters
    {
        alignas(32) double b0[kBands] = {};
        alignas(32) double b1[kBands] = {};
        alignas(32) double b2[kBands] = {};
        alignas(32) double a1[kBands] = {};
        alignas(32) double a2[kBands] = {};
        alignas(32) double y1[kBands] = {};
        alignas(32) double y2[kBands] = {};
        double x1 = 0.0;
        double x2 = 0.0;
    };
    const BandFilters& bandFilters() const { return filters; }

private:
    void setupFilters();
    bool prepare(); // false when bypassed
    void interpolate(const float* in, int count);
    void shapeBands(int count);
    static void shapeBandsPair(Quadrafuzz& left, Quadrafuzz& right, int count);
    void decimate(const float* in, float* out, int count);
    float* bandSum() { return &decimationLine[kTaps - 1]; }

    double sampleRate = 44100.0;
    std::array<float, kNumParameters> values{};
    bool bypass = false;
    float masterGain = 1.0f;
    float wetGain = 1.0f;
    float dryGain = 0.01f;
    float inputGain = 1.0f;
    alignas(16) float drive[kBands] = {};
    int factor = 8;
    int designedFactor = 0;
    // Whether this processor runs the vector stages 256 bits wide (checked once here,
    // off the audio thread); both paths give the same bits.
    bool wideVectors = false;

    BandFilters filters;

    alignas(32) std::array<float, kTaps> up{};
    alignas(32) std::array<float, kTaps> down{};
    // down[] back to front, so a decimation sum reads the line and the kernel forwards.
    alignas(32) std::array<float, kTaps> downReversed{};
    // The interpolation history is written twice, kFactor apart, newest first in memory,
    // so the newest-to-oldest run the filter reads is always one contiguous span.
    alignas(32) std::array<float, 2 * kFactor> upHistory{};
    int upWrite = 0;

    alignas(32) std::array<float, kOversampledChunk> oversampled{};
    // Oldest first: the last kTaps - 1 band sums of the previous chunk, then this chunk's,
    // which the band stage writes in place; every decimation sum is one straight span.
    alignas(32) std::array<float, kTaps - 1 + kOversampledChunk> decimationLine{};
};
