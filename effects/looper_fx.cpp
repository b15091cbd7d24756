#include "effects/looper_fx.h"

#include <algorithm>
#include <cmath>

namespace {

// Beat lengths outside this range come only from absurd tempos; holding them here keeps
// every slice at least one sample long and every slice length within 32-bit counts.
constexpr double kMinBeatLength = 16.0;
constexpr double kMaxBeatLength = 1e8;

} // namespace

void LooperFx::transportStarted(const EffectContext& /*c*/)
{
    looper.clear();
    stopPosition = 0.0;
}

void LooperFx::setLoopSize(float lengthParam, int32_t sliceLength, const EffectContext& c)
{
    const int mode = looperRangeMode(c.param(kLoopRange));
    looper.setLoopSize(looperLoopLength(lengthParam, mode, sliceLength, looper.loopSize));
}

// The looper's position in quarter notes: the host's while it plays, its own while the
// transport is stopped.
double LooperFx::looperBeats(double spb, const EffectContext& c)
{
    if (stopPosition != lastStopPosition || spb != stopBeatLength)
    {
        stopAnchor = stopPosition;
        stopSamples = 0;
        stopBeatLength = spb;
    }
    return c.playing ? c.songPosition : stopPosition;
}

void LooperFx::advanceStopPosition(int n)
{
    stopSamples += n;
    stopPosition = stopAnchor + static_cast<double>(stopSamples) / stopBeatLength;
    lastStopPosition = stopPosition;
}

void LooperFx::process(float** buffers, int n, const EffectContext& c)
{
    if (n < 1)
        return;
    double spb = c.beatLength;
    if (!(spb >= kMinBeatLength))
        spb = kMinBeatLength;
    spb = std::min(spb, kMaxBeatLength);
    const double beats = looperBeats(spb, c);
    const int slices = looperSlicesPerBar(c.param(kLoopNbSlice));
    const double sliceLength = 4.0 * spb / slices;
    const double pos = beats * spb;
    const bool hostStill = beats == lastBeats && grid.placed && grid.slices == slices
                           && grid.sliceLength == sliceLength;
    if (!hostStill && !grid.follows(pos, sliceLength, slices))
        grid.place(pos, sliceLength, slices);
    lastBeats = beats;
    const auto sliceSamples = static_cast<int32_t>(sliceLength);

    float* left = buffers[0];
    float* right = buffers[1];
    for (int i = 0; i < n; ++i)
    {
        looper.record(left[i], right[i]);
        if (grid.trigger())
        {
            restartPending = false;
            const int s = grid.sliceIndex;
            if (c.slice != nullptr)
                c.slice->store(s, std::memory_order_relaxed);
            setLoopSize(c.param(kLoopSize1 + s), sliceSamples, c);
            looper.setGateSize(c.param(kLoopGate1 + s));
            looper.setLoopPos();
            looper.playLoop();
        }
        if (!restartPending)
        {
            float l = left[i];
            float r = right[i];
            looper.processLoop(l, r);
            left[i] = l;
            // In a one-channel arrangement both entries name one buffer: left wins.
            if (right != left)
                right[i] = r;
        }
        grid.advance();
    }

    barCounter = grid.barCounter;
    sliceCounter = grid.sliceCounter();
    beatCounter = std::max(0.0, std::fmod(grid.barCounter, spb));
    advanceStopPosition(n);
}
