#pragma once

// DISTOFUZZ, RAGECLIP, 4BAND-FUZZ, BIT REDUCER and OVERDRIVE state held by the engine.
struct DistortionGroup
{
};
