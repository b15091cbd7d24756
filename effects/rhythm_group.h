#pragma once

#include <cstdint>

#include "effects/looper2.h"
#include "effects/looper_grid.h"

// LOOPER state held by the engine (the GATER's few fields live in the engine itself).
struct RhythmGroup
{
    Looper2 looper;
    LooperGrid grid;

    // While the transport is stopped the looper keeps its own position: the stop
    // position it last saw plus whole samples counted since, so the position never
    // drifts with the length of the blocks.
    double stopAnchor = 0.0;
    int64_t stopSamples = 0;
    double stopBeatLength = 0.0;
    double lastStopPosition = -1.0;

    // Position the grid was last checked against; a host that stops moving (pre-roll,
    // no musical time, or pieces of one long block) leaves the grid running on.
    double lastBeats = -1.0;
};
