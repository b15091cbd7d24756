#pragma once

// ST CHORUS, FLANGER, PHASER, VIBRATO and AUTOPAN state held by the engine.
struct ModulationGroup
{
};
