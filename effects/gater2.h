#pragma once

#include <cstdint>
#include <vector>

// Gate envelope of one looper repetition: a 2 ms linear attack, open for gateLength
// samples from the start, then an 8 ms square-root release, closed until restarted.
// init() allocates the two tables and runs only from construction and resume; the rest
// runs on the audio thread.
class Gater2
{
public:
    Gater2() { init(44100); }

    // rate: samples per second; non-positive rates are taken as 44100.
    void init(int rate);
    // m: loop length in samples.
    void setSize(int m) { size = m; }
    // v: gate length, 0 (20 ms) to 1 (release ends at the loop's end); clamped to 0..1.
    void setValue(float v);
    void start()
    {
        counter = 0;
        releaseStart = gateLength;
    }

    float process(float x)
    {
        const int32_t c = counter;
        double g;
        if (c < releaseStart)
            g = c < attackSamples ? attackTable[c] : 1.0;
        else
        {
            const int32_t d = c - releaseStart;
            g = d < releaseSamples ? releaseTable[d] : 0.0;
        }
        if (c < kCounterLimit)
            counter = c + 1;
        return static_cast<float>(x * g);
    }

    int32_t sampleRate = 44100;
    int32_t counter = 0;
    int32_t gateLength = 0;
    int32_t releaseStart = 0;
    int32_t size = 5000;
    float value = 1.0f;
    double releaseLength = 0.0;
    double attackLength = 0.0;
    std::vector<double> attackTable;
    std::vector<double> releaseTable;

private:
    // The counter stops here instead of overflowing when no restart comes.
    static constexpr int32_t kCounterLimit = 0x7fff0000;

    int32_t attackSamples = 0;
    int32_t releaseSamples = 0;
};
