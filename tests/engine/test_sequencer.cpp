/*
 * Checks the step sequencer's StepTrack alone and inside TessaroFX. processSampleBySample is a
 * reference loop that moves the playhead one sample at a time, and block processing must match it
 * bit for bit over random block sizes, repositions and tempo changes. The other tests pin down
 * several behaviours: the sample on which each step posts to the track's message FIFO, how play()
 * repositions, the FIFO's cap and overflow flag, fresh-engine defaults, and the step-changed flag
 * the engine sees. Engine internals are reached through internals(fx).
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "engine_test_support.h"
#include "tests/support/tessaro_fx_test_access.h"

namespace {

// The playhead as a plain loop moves it: one addition per sample.
void processSampleBySample(StepTrack& t, int numSamples)
{
    // inc is in beats per sample and patternLength in beats. With the default 32 steps of 0.125
    // beat, one pattern is 4 beats.
    const double inc = 1.0 / t.samplesPerBeat;
    const double patternLength = t.nbSteps * t.stepLength;
    // The flag reports only boundaries crossed in this call, so it starts cleared.
    t.stepChanged = false;
    for (int i = 0; i < numSamples; ++i)
    {
        // The wrap subtracts the length instead of zeroing, which keeps the overshoot. It runs
        // before the posting loop, so step 0 posts on the same sample the wrap happens.
        if (t.patternPosition >= patternLength)
        {
            t.currentStep = 0;
            t.patternPosition -= patternLength;
        }
        if (t.stepPhase >= t.stepLength)
        {
            // Subtracting carries the fractional overshoot into the next step, so rounding does
            // not drift.
            t.stepPhase -= t.stepLength;
            t.stepChanged = true;
        }
        // A loop rather than a single check, because one sample can pass several step starts, for
        // example right after play() or at 8 samples per beat, where inc is 0.125 beat, one whole
        // step per sample.
        while (t.currentStep < t.nbSteps && t.patternPosition >= t.steps[t.currentStep].startPosition)
        {
            // The offset is the index within this call, so it is relative to the start of the
            // block.
            t.steps[t.currentStep].sampleOffset = i;
            t.addStepMsg(&t.steps[t.currentStep]);
            ++t.currentStep;
        }
        // The advance comes after the checks, so a step posts on the first sample whose position,
        // before it is advanced, is at or past the step's start.
        t.patternPosition += inc;
        t.stepPhase += inc;
    }
}

bool sameBits(double a, double b)
{
    // Compares bit patterns, so values that == calls equal, such as 0.0 and -0.0, still count as
    // different.
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// A beat length whose increment sits exactly halfway between two grid points of the
// binade [1/128, 1/64), which the step phase passes through on every step.
double halfwayBeatLength()
{
    const double inc = 0x1p-14 + 0x1p-60;
    double samples = 1.0 / inc;
    // Searches neighbouring beat lengths until 1/samples rounds to exactly inc. A reciprocal above
    // inc means samples is too small, so it steps upward; otherwise it steps downward. If this
    // fails after 64 tries it returns 0, which the test rejects.
    for (int tries = 0; tries < 64 && 1.0 / samples != inc; ++tries)
        samples = std::nextafter(samples, 1.0 / samples > inc ? 1e9 : 0.0);
    return 1.0 / samples == inc ? samples : 0.0;
}

TEST(StepSequencer, BlocksMoveThePlayheadToTheSameBitsAsSampleBySample)
{
    const double halfway = halfwayBeatLength();
    ASSERT_GT(halfway, 0.0);
    struct Case
    {
        double samplesPerBeat;
        int steps;
    };
    // The beat lengths include non-integer ones (4000/3, 96000·60/173), a very slow one, and 8
    // samples per beat, where the playhead crosses a step boundary on every sample.
    const Case cases[] = {{22050.0, 32}, {23040.0, 32}, {16384.0, 32}, {halfway, 32}, {4000.0 / 3.0, 16},
                          {96000.0 * 60.0 / 173.0, 7}, {8.0, 32}, {192000.0 * 60.0 / 20.0, 32}};
    // A fixed seed makes any failing block reproducible.
    std::mt19937 random(7);
    for (const Case& c : cases)
    {
        StepTrack blocks;
        blocks.setNbStep(c.steps);
        blocks.muteMessages = false;
        blocks.samplesPerBeat = c.samplesPerBeat;
        // The copy is taken after setup, so both tracks start from identical state.
        StepTrack samples = blocks;
        for (int b = 0; b < 3000; ++b)
        {
            // On blocks 250, 750, 1250 and so on, both tracks reposition to the same random ppq,
            // negative values included.
            if (b % 500 == 250)
            {
                const double ppq = std::uniform_real_distribution<double>(-3.0, 40.0)(random);
                blocks.play(ppq);
                samples.play(ppq);
            }
            // A tempo change leaves the playhead where it is, with another increment.
            if (b % 1000 == 900)
            {
                blocks.samplesPerBeat *= 1.0625;
                samples.samplesPerBeat = blocks.samplesPerBeat;
            }
            // n can be 0, so empty blocks are covered as well.
            const int n = std::uniform_int_distribution<int>(0, 1200)(random);
            blocks.process(n);
            processSampleBySample(samples, n);
            ASSERT_TRUE(sameBits(blocks.patternPosition, samples.patternPosition)) << c.samplesPerBeat << " " << b;
            ASSERT_TRUE(sameBits(blocks.stepPhase, samples.stepPhase)) << c.samplesPerBeat << " " << b;
            ASSERT_EQ(blocks.currentStep, samples.currentStep);
            ASSERT_EQ(blocks.stepChanged, samples.stepChanged);
            ASSERT_EQ(blocks.fifoCount, samples.fifoCount);
            for (int m = 0; m < blocks.fifoCount; ++m)
            {
                ASSERT_EQ(blocks.fifo[m].stepIndex, samples.fifo[m].stepIndex);
                ASSERT_EQ(blocks.fifo[m].sampleOffset, samples.fifo[m].sampleOffset);
            }
            // Emptying both FIFOs after every block keeps them far from the cap, so each
            // comparison covers only this block's posts.
            blocks.resetStepFifo();
            samples.resetStepFifo();
        }
    }
}

TEST(StepSequencer, StepsPostAtTheFirstSampleAtOrPastTheirStart)
{
    StepTrack track;
    track.muteMessages = false;
    // Run sample by sample so the message offsets give absolute sample numbers.
    std::vector<int64_t> postedAt(32, -1);
    // 88200 samples is four beats of 22050 samples, one full 32-step pattern.
    for (int64_t sample = 0; sample < 22050 * 4; ++sample)
    {
        track.process(1);
        for (int m = 0; m < track.fifoCount; ++m)
            if (postedAt[track.fifo[m].stepIndex] < 0)
                postedAt[track.fifo[m].stepIndex] = sample;
        // Only the count is cleared; at one sample per call the FIFO never approaches its cap.
        track.fifoCount = 0;
    }
    EXPECT_EQ(postedAt[0], 0);
    // 2756.25 samples per step: step 1 posts at ceil(2756.25) = 2757.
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
    // 5.0 beats modulo the 4-beat pattern is 1.0, and 1.0 / 0.125 gives step 8.
    track.play(5.0);
    EXPECT_DOUBLE_EQ(track.patternPosition, 1.0);
    EXPECT_EQ(track.currentStep, 8);
    // The repositioned step posts in the very next call, at offset 0.
    track.process(1);
    ASSERT_EQ(track.fifoCount, 1);
    EXPECT_EQ(track.fifo[0].stepIndex, 8);
    EXPECT_EQ(track.fifo[0].sampleOffset, 0);
}

TEST(StepSequencer, FifoHoldsAtMost254Messages)
{
    TessaroFX fx;
    // 200 blocks of 4096 samples is 819200 samples, about 9.3 bars of 88200. That is roughly 297
    // posts, well beyond the 254-message cap.
    fx.resume(44100, 4096);
    StereoBlock block(4096);
    // Nobody consumes (no GATER selected): 32 posts per bar of 88200 samples.
    for (int i = 0; i < 200; ++i)
        block.process(fx);
    StepTrack* track = internals(fx).sequencer.getStepTrack(0);
    EXPECT_EQ(track->fifoCount, 254);
    EXPECT_TRUE(track->fifoOverflow);
    // resetStepFifo clears the overflow flag along with the count.
    track->resetStepFifo();
    EXPECT_EQ(track->fifoCount, 0);
    EXPECT_FALSE(track->fifoOverflow);
}

TEST(StepSequencer, FreshEngineStateAndStepValues)
{
    TessaroFX fx;
    // -1 before any block has been processed.
    EXPECT_EQ(fx.getCurrentStepIndex(), -1);
    StepTrack* track = internals(fx).sequencer.getStepTrack(0);
    EXPECT_EQ(track->nbSteps, 32);
    EXPECT_FALSE(track->muteMessages);
    EXPECT_TRUE(internals(fx).sequencer.getStepTrack(1)->muteMessages);
    // Index 4 lies past the tracks, so the getter returns null.
    EXPECT_EQ(internals(fx).sequencer.getStepTrack(4), nullptr);
    EXPECT_DOUBLE_EQ(track->getStep(0)->value, 1.0);
    EXPECT_DOUBLE_EQ(track->getStep(1)->value, 0.0);
    // Index 32 lies past a 32-step pattern.
    EXPECT_EQ(track->getStep(32), nullptr);
    // Parameter kStepValue1 + k addresses step k.
    fx.setParameter(kStepValue1 + 3, 0.25);
    EXPECT_DOUBLE_EQ(track->getStep(3)->value, 0.25);
}

TEST(StepSequencer, StepChangedFlagReachesTheEngine)
{
    TessaroFX fx;
    fx.resume(44100, 3000);
    StereoBlock block(3000);
    // 3000 samples passes the first boundary at 2756.25, so the engine reports step 1.
    block.process(fx);
    // exchange(false) reads the atomic flag and clears it.
    EXPECT_TRUE(internals(fx).seqStepChanged.exchange(false));
    EXPECT_EQ(fx.getCurrentStepIndex(), 1);
}

} // namespace
