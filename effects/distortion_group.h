#pragma once

#include <array>

#include "effects/bit_reducer.h"
#include "effects/circuit_fuzz.h"
#include "effects/overdrive.h"
#include "effects/quadrafuzz.h"
#include "effects/rage_clip.h"

// DISTOFUZZ, RAGECLIP, 4BAND-FUZZ, BIT REDUCER and OVERDRIVE state held by the engine.
// Per-channel effects have one instance per channel; in a one-channel arrangement only
// the first runs.
struct DistortionGroup
{
    std::array<Fuzz, 2> fuzz;
    std::array<RageClipChannel, 2> clip;
    std::array<Quadrafuzz, 2> quadrafuzz;
    BitReduzer bitReducer;
    std::array<Overdrive, 2> overdrive;
};
