#pragma once

#include <cstdint>
#include <vector>

#include "effects/gater2.h"

// Slice repeater: records the input into two rings and replays the first loopSize
// samples after the last setLoopPos(), each pass shaped by a gate envelope. The rings
// have a fixed size and every read is masked into them, so any loop length is safe;
// a loop longer than the rings replays audio that has since been overwritten.
// Construction allocates; everything else runs on the audio thread except init().
class Looper2
{
public:
    static constexpr int32_t bufferSize = 131072;
    static_assert((bufferSize & (bufferSize - 1)) == 0, "reads are masked");

    Looper2();

    // Main thread (resume): rebuilds the envelope tables for the rate.
    void init(double sampleRate);

    void record(float l, float r)
    {
        ringL[writePos] = l;
        ringR[writePos] = r;
        writePos = (writePos + 1) & (bufferSize - 1);
    }

    // The loop starts at the sample just recorded.
    void setLoopPos()
    {
        loopStart = writePos - 1;
        if (loopStart < 0)
            loopStart = bufferSize - 1;
        loopEnd = loopStart + loopSize;
    }

    // m: loop length in samples, at least 1.
    void setLoopSize(int m);
    // v: gate length, 0 to 1 (Gater2::setValue).
    void setGateSize(double v);

    void playLoop()
    {
        playPos = loopStart;
        gateL.start();
        gateR.start();
    }

    void processLoop(float& l, float& r)
    {
        if (playPos >= loopEnd)
        {
            playPos -= loopSize;
            gateL.start();
            gateR.start();
        }
        const auto index = static_cast<int64_t>(playPos) & (bufferSize - 1);
        l = gateL.process(ringL[index]);
        r = gateR.process(ringR[index]);
        playPos += 1.0;
    }

    // Forgets everything recorded; the next pass plays what is recorded from now on,
    // as after a trigger on the next sample.
    void clear();

    std::vector<float> ringL;
    std::vector<float> ringR;
    int32_t writePos = 0;
    int32_t loopSize = 5512;
    int32_t loopStart = 0;
    int32_t loopEnd = 5512;
    double playPos = 0.0;
    Gater2 gateL;
    Gater2 gateR;
};

// Slices per bar chosen by "loopnbslice": 4, 8 or 16.
int looperSlicesPerBar(float nbSliceParam);

// Loop length mode chosen by "looprange": 0 straight divisions, 1 with triplets, 2 free;
// -1 for a value outside the three.
int looperRangeMode(float rangeParam);

// Loop length in samples for a slice of sliceLength samples and its "loopsize" value x,
// in the given mode. A value that names no length in its mode keeps `current`.
int32_t looperLoopLength(float x, int mode, int32_t sliceLength, int32_t current);
