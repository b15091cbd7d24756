#pragma once

#include <array>
#include <cstdint>

#include "effects/chorus4.h"
#include "effects/flanger.h"
#include "effects/lfo.h"
#include "effects/phaser.h"
#include "effects/vibratox.h"

// ST CHORUS, FLANGER, PHASER, VIBRATO and AUTOPAN state held by the engine.
struct ModulationGroup
{
    std::array<PhaserSide, 2> phaser;
    std::array<Lfo, 2> autopan; // left, right (the right one carries the phase offset)
    std::array<Vibratox, 2> vibrato;
    Flanger flanger;

    // Song position of the last per-block auto-pan restart: a host block that the engine
    // splits into pieces restarts once, at its start, not again at every piece.
    double restartPosition = -1.0;
    int64_t restartSamples = -1;

    Chorus4 chorus;
};
