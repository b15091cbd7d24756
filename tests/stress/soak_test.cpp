// A short soak run (TESSARO_SOAK_SECONDS, default 20): random automation of every parameter,
// slot switching, transport, rates, block sizes and state round trips on noise and silence
// never produce a non-finite sample or a level above +24 dBFS from input at 0 dBFS.
// scripts/soak.sh runs the hour with the memory and CPU figures.

#include "stress/stress_support.h"
#include "tools/soak.h"
#include "vst3/test_support.h"

TEST(Soak, RandomUseStaysFiniteAndBelowPlus24dBFS)
{
    TemporaryHome home;
    TessaroSoak::Options options;
    options.seconds = stress::setting("TESSARO_SOAK_SECONDS", 20.0);
    options.seed = static_cast<uint32_t>(stress::setting("TESSARO_SOAK_SEED", 1214.0));
    options.probeSeconds = 0.5;
    const TessaroSoak::Figures figures = TessaroSoak::run(bundle(), options);
    ASSERT_TRUE(figures.failure.empty()) << figures.failure;
    SCOPED_TRACE(TessaroSoak::describe(figures));
    EXPECT_GT(figures.blocks, 100);
    EXPECT_GT(figures.rateChanges + figures.stateRoundTrips, 0);
    EXPECT_EQ(figures.nonFiniteSamples, 0);
    EXPECT_LE(figures.peakDb, 24.0);
}
