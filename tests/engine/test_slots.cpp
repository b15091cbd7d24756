/*
 * Checks effect-slot selection in TessaroFX. The normalized selector maps to an effect index, and
 * block processing settles duplicate choices between slots. Some changes start a crossfade, and
 * choosing a rhythmic effect flags it for a restart. The Crossfader2 fades a switch in from the
 * last held output sample.
 */
#include <gtest/gtest.h>

#include "engine_test_support.h"
#include "tests/support/tessaro_fx_test_access.h"

namespace {

TEST(SlotSelection, SelectorRounding)
{
    struct Case { double value; int32_t index; };
    // The selector is value × 18 rounded: 0.52 gives 9.36, which rounds to kFlanger like 0.5 does,
    // while 0.53 gives 9.54, which rounds up to kDelay. 2.0 gives 36, which is not clamped.
    const Case cases[] = {{0.5, kFlanger}, {0.52, kFlanger}, {0.53, kDelay}, {1.0, kLooper}, {0.0, kNoFx},
                          {1.0 / 18.0, kReverb}, {2.0, 36}};
    for (const Case& c : cases)
    {
        TessaroFX fx;
        fx.setParameter(kFx1Id, c.value);
        EXPECT_EQ(internals(fx).slotEffect[0], c.index) << c.value;
    }
}

TEST(SlotSelection, DuplicatesAreRemovedEvenWhenTheHolderIsOff)
{
    TessaroFX fx;
    fx.resume(44100, 64);
    StereoBlock block(64);
    // Both slots choose reverb. The first slot keeps it, even with its bypass off, and the second
    // slot is cleared to kNoFx along with its parameter.
    fx.setParameter(kFx1Id, 1.0 / 18.0);
    fx.setParameter(kFx1Id + 1, 1.0 / 18.0);
    fx.setParameter(kFx1Bypass, 0.0); // slot 1 off: it still keeps REVERB
    block.process(fx);
    EXPECT_EQ(internals(fx).slotEffect[0], kReverb);
    EXPECT_EQ(internals(fx).slotEffect[1], kNoFx);
    EXPECT_FLOAT_EQ(static_cast<float>(fx.getParameter(kFx1Id + 1)), 0.0f);
    EXPECT_FLOAT_EQ(static_cast<float>(fx.getParameter(kFx1Id)), 1.0f / 18.0f);
}

TEST(SlotSelection, NothingIsRemovedWhileAllSlotsAreOff)
{
    TessaroFX fx;
    fx.resume(44100, 64);
    for (int slot = 0; slot < 4; ++slot)
        fx.setParameter(kFx1Bypass + slot, 0.0);
    // With every slot off, the duplicate distofuzz in slot 3 stays in place.
    fx.setParameter(kFx1Id, 3.0 / 18.0);
    fx.setParameter(kFx1Id + 2, 3.0 / 18.0);
    StereoBlock block(64);
    block.process(fx);
    EXPECT_EQ(internals(fx).slotEffect[2], kDistofuzz);
}

TEST(SlotSelection, RepeatedValueStartsOneFadeAndOnOffUsesHalfThreshold)
{
    TessaroFX fx;
    fx.setParameter(kFx1Id, 0.5);
    EXPECT_TRUE(internals(fx).startCrossfade);
    internals(fx).startCrossfade = false;
    // Setting the same value again does not start a second fade.
    fx.setParameter(kFx1Id, 0.5);
    EXPECT_FALSE(internals(fx).startCrossfade);
    // On/off splits at 0.5: 0.7 counts as on and 0.2 as off.
    fx.setParameter(kFx1Bypass, 0.7); // still on
    EXPECT_FALSE(internals(fx).startCrossfade);
    fx.setParameter(kFx1Bypass, 0.2);
    EXPECT_TRUE(internals(fx).startCrossfade);
    EXPECT_TRUE(internals(fx).slotOff[0]);
}

TEST(SlotSelection, SwitchResetsFlagTheRhythmicEffects)
{
    TessaroFX fx;
    fx.setParameter(kFx1Id, kAutopan / 18.0);
    EXPECT_TRUE(internals(fx).effect<AutopanFx>().restartPending);
    fx.setParameter(kFx1Id + 1, kLooper / 18.0);
    EXPECT_TRUE(internals(fx).effect<LooperFx>().restartPending);
    StepTrack* track = internals(fx).sequencer.getStepTrack(0);
    // The count is faked so that a reset can be seen.
    track->fifoCount = 5;
    fx.setParameter(kFx1Id + 2, kGater / 18.0);
    EXPECT_EQ(track->fifoCount, 0);
    track->fifoCount = 3;
    fx.setParameter(kFx1Bypass + 2, 0.0); // toggling the GATER's slot resets its FIFO too
    EXPECT_EQ(track->fifoCount, 0);
}

TEST(SlotSelection, SwitchFadesFromHeldLastSampleWithoutClick)
{
    for (double rate : {44100.0, 88200.0})
    {
        TessaroFX fx;
        fx.resume(rate, 256);
        // The fade lasts 10 ms: 441 samples at 44100 Hz and 882 at 88200 Hz.
        const int expectedLength = rate == 44100.0 ? 441 : 882;
        EXPECT_EQ(internals(fx).switchFader.length, expectedLength);
        StereoBlock block(256);
        block.fill(0.5f, 0.5f);
        // 200 blocks of a constant 0.5 input let the output settle before the switch.
        for (int i = 0; i < 200; ++i)
            block.process(fx);
        fx.setParameter(kFx1Id, kGater / 18.0); // starts a fade
        // Both changes land before the next block, so the fade starts from the held last sample.
        fx.setParameter(kFx1Id, 0.0);
        float previous = block.outL[255];
        int fadedSamples = 0;
        for (int b = 0; b < 8; ++b)
        {
            block.process(fx);
            for (int i = 0; i < 256; ++i)
            {
                // No two consecutive output samples may differ by 0.01 or more across the switch.
                ASSERT_LT(std::fabs(block.outL[i] - previous), 0.01f) << "click at " << i;
                previous = block.outL[i];
            }
            if (b == 0)
                fadedSamples = internals(fx).switchFader.position;
        }
        // The first block advances the fade 256 samples at both rates. The position then stops at
        // length − 1, which is 440 at 44100 Hz.
        EXPECT_EQ(fadedSamples, std::min(256, expectedLength - 1));
        EXPECT_EQ(internals(fx).switchFader.position, expectedLength - 1);
    }
}

TEST(Crossfader, RampAndGainCurve)
{
    Crossfader2 fader;
    EXPECT_EQ(fader.length, 441);
    EXPECT_FALSE(fader.isActive());
    // The fade-out buffer is a linear ramp down from the held value: index i holds value × (1 −
    // i/441), so right[440] is −1/441.
    fader.setFadeOutBuffer(1.0f, -1.0f);
    EXPECT_FLOAT_EQ(fader.fadeOut.left[0], 1.0f);
    EXPECT_NEAR(fader.fadeOut.left[220], 1.0f - 220.0f / 441.0f, 1e-5);
    EXPECT_NEAR(fader.fadeOut.right[440], -1.0f / 441.0f, 1e-5);
    // Fade-in gains follow sqrt(i / length).
    EXPECT_NEAR(fader.gains[100], std::sqrt(100.0 / 441.0), 1e-12);
    fader.start();
    float l = 0.0f, r = 0.0f;
    fader.process(l, r);
    // At position 0 the gain is 0, so the output equals fadeOut[0], which is 1.0.
    EXPECT_FLOAT_EQ(l, 1.0f); // gain 0 at the start: all held signal
    EXPECT_EQ(fader.position, 1);
}

} // namespace
