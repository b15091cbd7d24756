#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <tuple>
#include <utility>

#include "effects/delay_fx.h"
#include "effects/distortion_fx.h"
#include "effects/effect_context.h"
#include "effects/filter_fx.h"
#include "effects/gater_fx.h"
#include "effects/looper_fx.h"
#include "effects/modulation_fx.h"
#include "effects/reverb_fx.h"
#include "effects/synthverb_fx.h"

// NO FX: takes no part in processing.
class NoFx : public EffectHooks
{
public:
    static constexpr EffectIndex kIndex = kNoFx;
};

// Every effect, built once and held by value, so selecting one never allocates. Calls for
// one effect go through a table of functions indexed by effect index; calls for all reach
// them in effect-index order.
class EffectRack
{
public:
    // In effect-index order: the entry at i is the effect the slot selectors call i.
    using Effects = std::tuple<NoFx, ReverbFx, SynthverbFx, DistofuzzFx, RageclipFx, FourBandFuzzFx, BitReducerFx,
                               ChorusFx, OverdriveFx, FlangerFx, DelayFx, GaterFx, AutopanFx, LpFilterFx, HpFilterFx,
                               BpFilterFx, PhaserFx, VibratoFx, LooperFx>;

    EffectRack();

    // The owner of every effect parameter, from the metadata table; kNoFx for the rest.
    int32_t ownerOf(int id) const
    {
        return static_cast<unsigned>(id) < static_cast<unsigned>(kNumParameters) ? owner[static_cast<size_t>(id)]
                                                                                  : kNoFx;
    }

    void prepare(const EffectContext& c, double previousRate)
    {
        forEach([&](auto& effect) { effect.prepare(c, previousRate); });
    }
    // A parameter owned by no effect is ignored.
    void setParameter(int id, double value, const EffectContext& c)
    {
        const int32_t index = ownerOf(id);
        if (index != kNoFx)
            kOps[static_cast<size_t>(index)].setParameter(effects, id, value, c);
    }
    void reset(int32_t index, bool selected, const EffectContext& c)
    {
        if (index >= 0 && index < kNumEffects)
            kOps[static_cast<size_t>(index)].reset(effects, selected, c);
    }
    void tempoChanged(const EffectContext& c)
    {
        forEach([&](auto& effect) { effect.tempoChanged(c); });
    }
    void transportStarted(const EffectContext& c)
    {
        forEach([&](auto& effect) { effect.transportStarted(c); });
    }
    void transportStopped(const EffectContext& c)
    {
        forEach([&](auto& effect) { effect.transportStopped(c); });
    }
    // Whether an effect index names an effect that processes audio (not NO FX, not out of range).
    static bool processes(int32_t index)
    {
        return index >= 0 && index < kNumEffects && kOps[static_cast<size_t>(index)].process != nullptr;
    }
    // Only for an index that `processes`.
    void process(int32_t index, float** buffers, int numSamples, const EffectContext& c)
    {
        kOps[static_cast<size_t>(index)].process(effects, buffers, numSamples, c);
    }

    template <typename Effect>
    Effect& get()
    {
        return std::get<Effect>(effects);
    }
    template <typename Effect>
    const Effect& get() const
    {
        return std::get<Effect>(effects);
    }

private:
    struct Ops
    {
        void (*setParameter)(Effects&, int id, double value, const EffectContext&);
        void (*reset)(Effects&, bool selected, const EffectContext&);
        void (*process)(Effects&, float** buffers, int numSamples, const EffectContext&);
    };

    template <size_t I>
    static constexpr Ops opsAt()
    {
        using Effect = std::tuple_element_t<I, Effects>;
        static_assert(Effect::kIndex == static_cast<EffectIndex>(I), "effects in effect-index order");
        Ops ops{[](Effects& all, int id, double value, const EffectContext& c) {
                    std::get<I>(all).setParameter(id, value, c);
                },
                [](Effects& all, bool selected, const EffectContext& c) { std::get<I>(all).reset(selected, c); },
                [](Effects& all, float** buffers, int n, const EffectContext& c) {
                    std::get<I>(all).process(buffers, n, c);
                }};
        if (I == kNoFx)
            ops.process = nullptr;
        return ops;
    }

    template <size_t... I>
    static constexpr std::array<Ops, sizeof...(I)> makeOps(std::index_sequence<I...>)
    {
        return {opsAt<I>()...};
    }

    static_assert(std::tuple_size_v<Effects> == kNumEffects, "one effect per effect index");
    // Constant-initialised (defined constexpr): reading it on the audio thread costs no guard.
    static const std::array<Ops, kNumEffects> kOps;

    template <typename Call>
    void forEach(Call&& call)
    {
        std::apply([&](auto&... effect) { (call(effect), ...); }, effects);
    }

    Effects effects;
    std::array<int32_t, kNumParameters> owner{};
};
