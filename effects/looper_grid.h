#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

// The looper's slice boundaries, followed one sample at a time. Positions are samples
// from the host's time zero. A boundary that lies within kEps of a sample counts as on
// that sample, so the rounding in the host's musical position, or in our own running
// count, never moves a trigger by one sample: the grid triggers on the same samples
// whether it is placed afresh at every block or runs on from an earlier one.
class LooperGrid
{
public:
    static constexpr double kEps = 1e-4;
    // A host position this close to the running one continues the grid untouched.
    static constexpr double kFollowTolerance = 0.5;

    // Whether the grid, running on, is where a host position `pos` would place it.
    bool follows(double pos, double newSliceLength, int newSlices) const
    {
        return placed && newSlices == slices && newSliceLength == sliceLength
               && std::fabs(pos - runPosition) <= kFollowTolerance;
    }

    // Places the grid at `pos`; the sample at `pos` triggers when it is the first one at
    // or after a slice boundary.
    void place(double pos, double newSliceLength, int newSlices)
    {
        slices = newSlices;
        sliceLength = newSliceLength;
        barLength = newSliceLength * newSlices;
        runPosition = pos;
        placed = true;
        double counter = std::fmod(pos, barLength);
        if (!std::isfinite(counter))
            counter = 0.0;
        if (counter < 0.0)
            counter += barLength;
        if (counter >= barLength - kEps)
            counter -= barLength;
        barCounter = counter;
        const double s = std::floor((counter + kEps) / sliceLength);
        sliceIndex = static_cast<int32_t>(std::min<double>(slices - 1, std::max(0.0, s)));
        nextBoundary = (sliceIndex + 1) * sliceLength;
        pending = counter - sliceIndex * sliceLength < 1.0 - kEps;
    }

    // True when the current sample begins a slice; sliceIndex is then that slice.
    bool trigger()
    {
        if (pending)
        {
            pending = false;
            return true;
        }
        if (barCounter < nextBoundary - kEps)
            return false;
        if (++sliceIndex >= slices)
        {
            sliceIndex = 0;
            barCounter -= barLength;
        }
        nextBoundary = (sliceIndex + 1) * sliceLength;
        return true;
    }

    void advance()
    {
        barCounter += 1.0;
        runPosition += 1.0;
    }

    // Distance from the current slice's start, in samples.
    double sliceCounter() const { return barCounter - sliceIndex * sliceLength; }

    bool placed = false;
    bool pending = false;
    int32_t slices = 4;
    int32_t sliceIndex = 0;
    double sliceLength = 0.0;
    double barLength = 0.0;
    double barCounter = 0.0;
    double nextBoundary = 0.0;
    double runPosition = 0.0;
};
