/*
 * Binds the filter effects to the rack. FilterFx forwards its constructor arguments to its filter
 * and gives it the sample rate on prepare. Low-pass and band-pass share the ladder filter in
 * different modes and drives, and high-pass builds its own filter with defaults.
 */
#pragma once

#include "effects/effect_context.h"
#include "effects/filters.h"

// LP FILTER, HP FILTER and BP FILTER: each reads its cutoff, resonance and envelope knobs
// at every block.
template <EffectIndex Index, typename Filter, int Cut, int Res, int Env>
class FilterFx : public EffectHooks
{
public:
    static constexpr EffectIndex kIndex = Index;

    template <typename... Args>
    explicit FilterFx(Args... args) : filter(args...)
    {
    }

    void prepare(const EffectContext& c, double /*previousRate*/) { filter.prepare(c.sampleRate); }

    void process(float** buffers, int numSamples, const EffectContext& c)
    {
        // Any channel count other than 2 runs mono, filtering only buffers[0].
        filter.process(buffers, numSamples, c.channels == 2 ? 2 : 1, c.param(Cut), c.param(Res), c.param(Env));
    }

    Filter filter;
};

class LpFilterFx : public FilterFx<kLpFilter, LadderFilterEffect, kLpFiltCut, kLpFiltRes, kLpFiltEnv>
{
public:
    // LP24 mode with input drive 1.5, where the band-pass below uses BP24 with drive 2.
    LpFilterFx() : FilterFx(LadderFilter::FilterMode::kLp24, 1.5f) {}
};

class HpFilterFx : public FilterFx<kHpFilter, HighpassFilterEffect, kHpFiltCut, kHpFiltRes, kHpFiltEnv>
{
};

class BpFilterFx : public FilterFx<kBpFilter, LadderFilterEffect, kBpFiltCut, kBpFiltRes, kBpFiltEnv>
{
public:
    BpFilterFx() : FilterFx(LadderFilter::FilterMode::kBp24, 2.0f) {}
};
