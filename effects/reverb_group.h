#pragma once

#include "effects/reverb.h"
#include "effects/synthverb.h"

// REVERB and SYNTHVERB state held by the engine.
struct ReverbGroup
{
    ReverbEngine reverb;
    revmodel synthverb;
};
