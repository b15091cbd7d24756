#pragma once

#include "effects/delay.h"
#include "effects/filters.h"

// DELAY and the LP, HP and BP filters, held by the engine.
struct DelayFilterGroup
{
    Delay delay;
    LadderFilterEffect lpFilter{LadderFilter::FilterMode::kLp24, 1.5f};
    HighpassFilterEffect hpFilter;
    LadderFilterEffect bpFilter{LadderFilter::FilterMode::kBp24, 2.0f};
};
