#pragma once

#include <cstdint>

#include "effects/effect_context.h"
#include "effects/looper2.h"
#include "effects/looper_grid.h"

// LOOPER: records all the time and replays a piece of the current slice at each slice
// start, on the grid of the song position (or of its own clock while the transport is
// stopped).
class LooperFx : public EffectHooks
{
public:
    static constexpr EffectIndex kIndex = kLooper;

    void prepare(const EffectContext& c, double /*previousRate*/) { looper.init(c.sampleRate); }
    // Silent until the next slice starts.
    void reset(bool /*selected*/, const EffectContext& /*c*/) { restartPending = true; }
    // The recording and its positions are cleared.
    void transportStarted(const EffectContext& c);
    void transportStopped(const EffectContext& c) { stopPosition = c.songPosition; }
    void process(float** buffers, int numSamples, const EffectContext& c);

    Looper2 looper;
    LooperGrid grid;
    bool restartPending = false;

    // The song position while the transport is stopped: where it stopped (0 after a
    // start), run on by the looper's own clock: the stop position it last saw plus whole
    // samples counted since, so the position never drifts with the length of the blocks.
    double stopPosition = 0.0;
    double stopAnchor = 0.0;
    int64_t stopSamples = 0;
    double stopBeatLength = 0.0;
    double lastStopPosition = -1.0;

    // Position the grid was last checked against; a host that stops moving (pre-roll,
    // no musical time, or pieces of one long block) leaves the grid running on.
    double lastBeats = -1.0;

    // Counters (samples) after the last block.
    double sliceCounter = 0.0;
    double beatCounter = 0.0;
    double barCounter = 0.0;

private:
    void setLoopSize(float lengthParam, int32_t sliceLength, const EffectContext& c);
    double looperBeats(double samplesPerBeat, const EffectContext& c);
    void advanceStopPosition(int numSamples);
};
