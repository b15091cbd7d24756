#pragma once

// LOOPER state held by the engine (the GATER's few fields live in the engine itself).
struct RhythmGroup
{
};
