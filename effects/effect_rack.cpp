/*
 * Defines the constant per-effect call table and builds the map from each parameter to the effect
 * that owns it, from the parameter metadata.
 */
#include "effects/effect_rack.h"

constexpr std::array<EffectRack::Ops, kNumEffects> EffectRack::kOps =
    EffectRack::makeOps(std::make_index_sequence<kNumEffects>());

EffectRack::EffectRack()
{
    const auto& table = parameterTable();
    for (int id = 0; id < kNumParameters; ++id)
        if (table[static_cast<size_t>(id)].owner == ParamOwner::Effect)
            owner[static_cast<size_t>(id)] = table[static_cast<size_t>(id)].effect;
}
