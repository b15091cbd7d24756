#pragma once

// DELAY and the LP, HP and BP filters, held by the engine.
struct DelayFilterGroup
{
};
