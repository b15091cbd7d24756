#include <gtest/gtest.h>

#include "engine_test_support.h"
#include "tests/support/tessaro_fx_test_access.h"

namespace {

TEST(StepSequencer, StepsPostAtTheFirstSampleAtOrPastTheirStart)
{
    StepTrack track;
    track.muteMessages = false;
    // Run sample by sample so the message offsets give absolute sample numbers.
    std::vector<int64_t> postedAt(32, -1);
    for (int64_t sample = 0; sample < 22050 * 4; ++sample)
    {
        track.process(1);
        for (int m = 0; m < track.fifoCount; ++m)
            if (postedAt[track.fifo[m].stepIndex] < 0)
                postedAt[track.fifo[m].stepIndex] = sample;
        track.fifoCount = 0;
    }
    EXPECT_EQ(postedAt[0], 0);
    EXPECT_EQ(postedAt[1], 2757);
    for (int k = 1; k < 32; ++k)
    {
        // 2756.25 samples per step: the post lands on the ceiling of k x 2756.25 (or one
        // later where the accumulated increment rounds just below the boundary).
        const double exact = k * 2756.25;
        EXPECT_GE(postedAt[k], static_cast<int64_t>(std::ceil(exact - 1e-9))) << k;
        EXPECT_LE(postedAt[k], static_cast<int64_t>(std::ceil(exact)) + 1) << k;
    }
}

TEST(StepSequencer, PlayRepositionsAndPostsTheStepAtOnce)
{
    StepTrack track;
    track.muteMessages = false;
    track.play(5.0);
    EXPECT_DOUBLE_EQ(track.patternPosition, 1.0);
    EXPECT_EQ(track.currentStep, 8);
    track.process(1);
    ASSERT_EQ(track.fifoCount, 1);
    EXPECT_EQ(track.fifo[0].stepIndex, 8);
    EXPECT_EQ(track.fifo[0].sampleOffset, 0);
}

TEST(StepSequencer, FifoHoldsAtMost254Messages)
{
    TessaroFX fx;
    fx.resume(44100, 4096);
    StereoBlock block(4096);
    // Nobody consumes (no GATER selected): 32 posts per bar of 88200 samples.
    for (int i = 0; i < 200; ++i)
        block.process(fx);
    StepTrack* track = internals(fx).sequencer.getStepTrack(0);
    EXPECT_EQ(track->fifoCount, 254);
    EXPECT_TRUE(track->fifoOverflow);
    track->resetStepFifo();
    EXPECT_EQ(track->fifoCount, 0);
    EXPECT_FALSE(track->fifoOverflow);
}

TEST(StepSequencer, FreshEngineStateAndStepValues)
{
    TessaroFX fx;
    EXPECT_EQ(fx.getCurrentStepIndex(), -1);
    StepTrack* track = internals(fx).sequencer.getStepTrack(0);
    EXPECT_EQ(track->nbSteps, 32);
    EXPECT_FALSE(track->muteMessages);
    EXPECT_TRUE(internals(fx).sequencer.getStepTrack(1)->muteMessages);
    EXPECT_EQ(internals(fx).sequencer.getStepTrack(4), nullptr);
    EXPECT_DOUBLE_EQ(track->getStep(0)->value, 1.0);
    EXPECT_DOUBLE_EQ(track->getStep(1)->value, 0.0);
    EXPECT_EQ(track->getStep(32), nullptr);
    fx.setParameter(kStepValue1 + 3, 0.25);
    EXPECT_DOUBLE_EQ(track->getStep(3)->value, 0.25);
}

TEST(StepSequencer, StepChangedFlagReachesTheEngine)
{
    TessaroFX fx;
    fx.resume(44100, 3000);
    StereoBlock block(3000);
    block.process(fx);
    EXPECT_TRUE(internals(fx).seqStepChanged.exchange(false));
    EXPECT_EQ(fx.getCurrentStepIndex(), 1);
}

} // namespace
