/*
 * Draws random effect chains for the four slots and, behind the Random button, applies a draw as
 * one grouped edit while the random switch is on.
 */
#include "random_action.h"

#include "editor/panel_context.h"
#include "engine/parameters.h"

#include <numeric>
#include <utility>
#include <vector>

namespace {

bool isDistortion (int effect)
{
	// The effect index is used as a position in effectTable without a range check.
	return effectTable ()[static_cast<size_t> (effect)].drive;
}

} // namespace

std::mt19937& moduleRandomEngine ()
{
	static std::mt19937 engine {std::random_device {}()};
	return engine;
}

std::array<int, 4> randomSlotEffects (std::mt19937& engine)
{
	std::array<int, kNumEffects> indices {};
	std::iota (indices.begin (), indices.end (), 0);
	// Fisher–Yates, drawing each position uniformly from the ones not yet fixed.
	for (int i = kNumEffects - 1; i > 0; --i)
	{
		std::uniform_int_distribution<int> pick (0, i);
		std::swap (indices[static_cast<size_t> (i)], indices[static_cast<size_t> (pick (engine))]);
	}
	std::array<int, 4> effects {};
	bool haveDistortion = false;
	for (size_t slot = 0; slot < effects.size (); ++slot)
	{
		int effect = indices[slot];
		if (isDistortion (effect))
		{
			// haveDistortion stays set, so every distortion after the first one drawn becomes
			// kNoFx.
			if (haveDistortion)
				effect = kNoFx;
			haveDistortion = true;
		}
		effects[slot] = effect;
	}
	return effects;
}

void randomizeSlots (ParameterEdits& edits)
{
	// The switch counts as on from 0.5 upward.
	if (edits.value (kRandomFx) < 0.5)
		return;
	const auto effects = randomSlotEffects (moduleRandomEngine ());
	std::vector<std::pair<int32_t, double>> changes;
	for (int slot = 0; slot < static_cast<int> (effects.size ()); ++slot)
		changes.emplace_back (kFx1Id + slot, effectValue (effects[static_cast<size_t> (slot)]));
	edits.edit (changes);
}
