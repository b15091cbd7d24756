#pragma once

// REVERB and SYNTHVERB state held by the engine.
struct ReverbGroup
{
};
