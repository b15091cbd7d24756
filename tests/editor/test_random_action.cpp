// The Random action's draw: the one-distortion rule and a uniform shuffle.

#include "editor/random_action.h"

#include <gtest/gtest.h>

#include <set>

namespace {

bool isDistortion (int effect)
{
	return effect == 3 || effect == 4 || effect == 5 || effect == 8;
}

TEST (RandomAction, KeepsOnlyTheFirstDistortionAndNeverRepeatsAnEffect)
{
	std::mt19937 engine (12345);
	std::array<std::array<int, 19>, 4> counts {};
	constexpr int kDraws = 19000;
	for (int draw = 0; draw < kDraws; ++draw)
	{
		const auto effects = randomSlotEffects (engine);
		std::set<int> distinct;
		int distortions = 0;
		for (size_t slot = 0; slot < effects.size (); ++slot)
		{
			const int e = effects[slot];
			ASSERT_GE (e, 0);
			ASSERT_LE (e, 18);
			if (e != 0)
			{
				ASSERT_TRUE (distinct.insert (e).second);
			}
			distortions += isDistortion (e);
			++counts[slot][static_cast<size_t> (e)];
		}
		ASSERT_LE (distortions, 1);
	}
	// The first slot takes the shuffle's first entry unchanged: every index about equally often
	// (1000 expected each; five standard deviations is about ±155).
	for (int e = 0; e < 19; ++e)
		EXPECT_NEAR (counts[0][static_cast<size_t> (e)], kDraws / 19, 160) << e;
	// Later slots lose distortions to NO FX when an earlier slot holds one.
	EXPECT_LT (counts[3][3], counts[0][3]);
	EXPECT_GT (counts[3][0], counts[0][0]);
}

TEST (RandomAction, TheModuleEngineIsSharedAndSeededOnce)
{
	EXPECT_EQ (&moduleRandomEngine (), &moduleRandomEngine ());
	std::mt19937 copy = moduleRandomEngine ();
	EXPECT_EQ (copy (), moduleRandomEngine () ());
}

} // namespace
