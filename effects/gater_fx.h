#pragma once

#include "effects/effect_context.h"
#include "engine/param_smooth.h"

// GATER: the gain follows the steps of the engine's step pattern, as its messages fall
// due, through a short smoother. The step values are the pattern's, so they reach it
// whether or not a slot runs the gater.
class GaterFx : public EffectHooks
{
public:
    static constexpr EffectIndex kIndex = kGater;

    void prepare(const EffectContext& c, double /*previousRate*/);
    void setParameter(int id, double value, const EffectContext& c);
    // Messages posted before the selection are stale: the gain holds until the next step.
    void reset(bool selected, const EffectContext& c);
    void process(float** buffers, int numSamples, const EffectContext& c);

    CParamSmooth smoother{4.0f, 44100.0f};
    double gateTarget = 0.5;
};
