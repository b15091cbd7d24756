/*
 * Looper state of two rings, each with a Gater2 shaping every repetition, plus free functions that
 * map normalised controls to a slice count, a range mode and a loop length. setLoopSize moves
 * loopEnd with loopStart and gives the size to both gates. setGateSize sets their gate length, and
 * clear empties the rings and restarts playback and gates at the start.
 */
#include "effects/looper2.h"

#include <algorithm>
#include <cmath>

Looper2::Looper2() : ringL(bufferSize, 0.0f), ringR(bufferSize, 0.0f)
{
    gateL.setSize(5000);
    gateR.setSize(5000);
    init(44100.0);
}

void Looper2::init(double sampleRate)
{
    // Rates below 1, from 1e9 up or not finite become 44100, so the cast to int cannot overflow.
    const int rate = std::isfinite(sampleRate) && sampleRate >= 1.0 && sampleRate < 1e9
                         ? static_cast<int>(sampleRate)
                         : 44100;
    gateL.init(rate);
    gateR.init(rate);
}

void Looper2::setLoopSize(int m)
{
    // Zero or negative sizes become 1. The gates store the size, but their gate length follows it
    // only at the next setGateSize or init.
    loopSize = std::max(1, m);
    loopEnd = loopSize + loopStart;
    gateL.setSize(loopSize);
    gateR.setSize(loopSize);
}

void Looper2::setGateSize(double v)
{
    gateL.setValue(static_cast<float>(v));
    gateR.setValue(static_cast<float>(v));
}

void Looper2::clear()
{
    std::fill(ringL.begin(), ringL.end(), 0.0f);
    std::fill(ringR.begin(), ringR.end(), 0.0f);
    writePos = 0;
    playPos = 0.0;
    loopStart = 0;
    loopEnd = loopSize;
    gateL.start();
    gateR.start();
}

namespace {

// Nearest integer of a float, or `fallback` when it is far outside any index range.
int nearest(float v, int fallback)
{
    // NaN fails both tests; the range also keeps lround's result inside int.
    if (!(v > -1000.0f && v < 1000.0f))
        return fallback;
    return static_cast<int>(std::lround(v));
}

} // namespace

int looperSlicesPerBar(float nbSliceParam)
{
    // 0.5 doubles to 1, giving 8 slices; 0.25 doubles to 0.5, which lround rounds away from zero,
    // also 8.
    switch (nearest(2.0f * nbSliceParam, 0))
    {
    case 1:
        return 8;
    case 2:
        return 16;
    default:
        return 4;
    }
}

int looperRangeMode(float rangeParam)
{
    const int mode = nearest(2.0f * rangeParam, -1);
    // Anything rounding outside 0..2, NaN included, gives -1.
    return mode >= 0 && mode <= 2 ? mode : -1;
}

int32_t looperLoopLength(float x, int mode, int32_t sliceLength, int32_t current)
{
    const int32_t length = sliceLength;
    switch (mode)
    {
    case 0:
    {
        static constexpr int kDivisors[] = {1, 2, 4, 8, 16};
        // x 0.5 gives c 2, a quarter of the slice; a choice outside 0..4 keeps the current length.
        const int c = nearest(4.0f * x, -1);
        if (c < 0 || c > 4)
            return current;
        return length / kDivisors[c];
    }
    case 1:
    {
        // "2T" and "4T" and "8T" divide by three quarters of 2, 4 and 8.
        const int c = nearest(7.0f * x, -1);
        // x 1 gives c 7, a sixteenth; a slice of 44100 at c 1 gives 29400.
        switch (c)
        {
        case 0:
            return length;
        case 1:
            return 2 * length / 3;
        case 2:
            return length / 2;
        case 3:
            return length / 3;
        case 4:
            return length / 4;
        case 5:
            return length / 6;
        case 6:
            return length / 8;
        case 7:
            return length / 16;
        default:
            return current;
        }
    }
    case 2:
    {
        // Free division from 1 to 16; values outside 0..1 stay at the ends.
        const float v = std::isnan(x) ? 0.0f : std::min(1.0f, std::max(0.0f, x));
        // v 0.5 divides by 8.5, so 17000 gives 2000; the cast truncates toward zero.
        return static_cast<int32_t>(static_cast<float>(length) * (1.0f / (15.0f * v + 1.0f)));
    }
    default:
        return current;
    }
}
