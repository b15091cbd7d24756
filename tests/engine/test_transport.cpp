/*
 * Checks how TessaroFX follows the host transport: tempo changes, jumps that resync the sequencer
 * playhead to the host position, cycle wraps, start and stop with the looper's stop position,
 * pre-roll, unusable tempos and missing musical time. TransportRig runs one block per call at a
 * given transport state and reads the first step track's playhead.
 */
#include <gtest/gtest.h>

#include <limits>

#include "engine_test_support.h"
#include "tests/support/tessaro_fx_test_access.h"

namespace {

// Runs one block of n samples at the given transport and returns whether the sequencer
// was repositioned to ppq (its playhead lands exactly on ppq mod 4 on a resync).
struct TransportRig
{
    TransportRig() { fx.resume(44100, 1024); }

    void block(bool playing, double ppq, int64_t samples, int n, double tempo = 120.0)
    {
        // Writes the transport record before the block, so the engine reads it at the start of
        // processing.
        setPlaying(fx, playing, ppq, samples, tempo);
        StereoBlock b(n);
        b.process(fx);
    }

    // Moves the playhead somewhere recognisable so a resync is visible.
    void scramble() { internals(fx).sequencer.getStepTrack(0)->patternPosition = 3.9; }
    double playhead() { return internals(fx).sequencer.getStepTrack(0)->patternPosition; }

    TessaroFX fx;
};

TEST(Transport, TempoChangeUpdatesBeatLengthAndSequencer)
{
    TransportRig rig;
    rig.block(true, 0.0, 0, 512);
    // 60 × 44100 / 120 gives 22050 samples per beat.
    EXPECT_DOUBLE_EQ(internals(rig.fx).beatLength, 22050.0);
    rig.scramble();
    rig.block(true, 0.5, 520, 512, 140.0); // a jump, but the tempo changed: no resync
    // 60 × 44100 / 140 gives 18900. A playhead still above 3.9 shows that the scrambled value was
    // carried on rather than resynced.
    EXPECT_DOUBLE_EQ(internals(rig.fx).beatLength, 18900.0);
    EXPECT_DOUBLE_EQ(internals(rig.fx).sequencer.getStepTrack(0)->samplesPerBeat, 18900.0);
    EXPECT_GT(rig.playhead(), 3.9);
}

TEST(Transport, JumpDetectionThreshold)
{
    struct Case { int64_t advance; bool resync; };
    // The previous block ends at sample 512. An advance of 515 is tolerated, while 520 and 504, 8
    // samples ahead or behind, force a resync.
    for (const Case c : {Case{512, false}, Case{515, false}, Case{520, true}, Case{504, true}, Case{0, false}})
    {
        TransportRig rig;
        rig.block(true, 0.0, 0, 512);
        rig.scramble();
        const double ppq = 1.0;
        rig.block(true, ppq, c.advance, 512);
        // After a resync the block itself advances the playhead by 512 / 22050 beat.
        const double expected = ppq + 512.0 / 22050.0;
        if (c.resync)
            EXPECT_NEAR(rig.playhead(), expected, 1e-9) << c.advance;
        else
            EXPECT_GT(rig.playhead(), 3.9) << c.advance;
    }
}

TEST(Transport, ContinuousCycleWrapIsNotAJump)
{
    TransportRig rig;
    editTransport(rig.fx, [&](TransportRecord& t) {
        t.cycleActive = true;
        t.cycleStartMusic = 4.0;
        t.cycleEndMusic = 8.0;
    });
    // 176400 is 8 beats of 22050 samples. The second block ends exactly on the cycle end, and the
    // third jumps back to beat 4 at sample 88200.
    rig.block(true, 8.0 - 2048.0 / 22050.0, 176400 - 2048, 1024);
    rig.block(true, 8.0 - 1024.0 / 22050.0, 176400 - 1024, 1024); // ends exactly at the cycle end
    const double before = rig.playhead();
    rig.block(true, 4.0, 88200, 1024);
    // A bar-aligned cycle: the pattern simply runs on across the wrap.
    EXPECT_NEAR(rig.playhead(), std::fmod(before + 1024.0 / 22050.0, 4.0), 1e-9);
}

TEST(Transport, CycleOffTheBarFollowsTheHostAcrossTheWrap)
{
    TransportRig rig;
    editTransport(rig.fx, [&](TransportRecord& t) {
        t.cycleActive = true;
        t.cycleStartMusic = 1.0;
        t.cycleEndMusic = 3.0;
    });
    // A cycle from beat 1 to beat 3 is 2 beats long, not a whole 4-beat pattern.
    const int64_t end = 3 * 22050;
    rig.block(true, 3.0 - 2048.0 / 22050.0, end - 2048, 1024);
    rig.block(true, 3.0 - 1024.0 / 22050.0, end - 1024, 1024);
    rig.block(true, 1.0, 22050, 1024);
    // After the wrap the playhead follows the host to beat 1 plus one block.
    EXPECT_NEAR(rig.playhead(), 1.0 + 1024.0 / 22050.0, 1e-9);
}

TEST(Transport, StartStopAndPreRoll)
{
    TransportRig rig;
    rig.block(false, 0.0, 0, 256);
    // Starting at ppq 5 puts the playhead at 5 mod 4 = 1, plus the block's advance.
    rig.block(true, 5.0, 220500, 256);
    EXPECT_NEAR(rig.playhead(), 1.0 + 256.0 / 22050.0, 1e-9);
    EXPECT_EQ(internals(rig.fx).effect<LooperFx>().stopPosition, 0.0);
    rig.block(true, 17.0, 0, 256);
    rig.block(false, 17.5, 0, 256);
    // Stopping records the host position as the looper's stop position and empties the step FIFO.
    EXPECT_DOUBLE_EQ(internals(rig.fx).effect<LooperFx>().stopPosition, 17.5);
    EXPECT_EQ(internals(rig.fx).sequencer.getStepTrack(0)->fifoCount, 0);

    // Pre-roll: a negative position changes nothing at all.
    rig.block(true, -2.0, 0, 256, 90.0);
    EXPECT_FALSE(internals(rig.fx).wasPlaying);
    // Tempo 90 is ignored along with the rest, so the tempo and ppq stay at their values from
    // before the pre-roll.
    EXPECT_DOUBLE_EQ(internals(rig.fx).currentTempo, 120.0);
    EXPECT_DOUBLE_EQ(internals(rig.fx).ppqPosition, 17.5);
}

TEST(Transport, UnusableTempoKeepsThePreviousOne)
{
    // Zero, negative, infinite and NaN tempos are each rejected.
    for (double bad : {0.0, -120.0, std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()})
    {
        TransportRig rig;
        rig.block(true, 0.0, 0, 512, 100.0);
        rig.block(true, 0.1, 512, 512, bad);
        EXPECT_DOUBLE_EQ(internals(rig.fx).currentTempo, 100.0) << bad;
        // The beat length stays 60 × 44100 / 100 = 26460 samples.
        EXPECT_DOUBLE_EQ(internals(rig.fx).beatLength, 60.0 * 44100.0 / 100.0) << bad;
        EXPECT_TRUE(std::isfinite(rig.playhead()));
    }
}

TEST(Transport, NoMusicalTimeRunsAtPositionZero)
{
    TransportRig rig;
    editTransport(rig.fx, [&](TransportRecord& t) {
        t.transportPlaying = true;
        t.projectTimeMusicValid = false;
        t.projectTimeMusic = 12.0;
    });
    StereoBlock b(64);
    b.process(rig.fx);
    // The invalid flag wins over the 12.0 the record holds.
    EXPECT_EQ(internals(rig.fx).ppqPosition, 0.0);
}

} // namespace
