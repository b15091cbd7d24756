/*
 * Runs each effect of the rack on its own, outside the engine, and checks that each parameter id
 * maps to the effect that lists it. LoneEffect builds the shared context the rack reads. That
 * context holds a parameter store seeded from each parameter's engine start value, a step
 * sequencer with track 0 unmuted, the tempo and a slice counter, and it then prepares the rack.
 * run() selects the effect, changes the tempo, starts the transport and sequencer, and processes
 * 24 blocks of noise while advancing song position and sample time. Each case must stay finite and
 * below 8, respond to its chosen parameter, and repeat bit for bit on a fresh rack.
 */
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cmath>
#include <memory>
#include <vector>

#include "effects/effect_rack.h"
#include "engine/step_sequencer.h"

#include "effect_test_support.h"

namespace {

constexpr double kRate = 48000.0;
constexpr int kBlock = 512;
constexpr int kBlocks = 24;

// One effect of a rack of its own, driven through the rack's calls as the engine drives
// a slot: no engine, no master stage, no other effect running.
struct LoneEffect
{
    explicit LoneEffect(int32_t index) : index(index)
    {
        // Seeds each atomic slot from the parameter table, since the context hands this array to
        // the effects.
        for (int id = 0; id < kNumParameters; ++id)
            params[static_cast<size_t>(id)].store(parameterTable()[static_cast<size_t>(id)].engineStart);
        // Track 0 gets every step and unmuted messages, so sequencer-driven effects receive its
        // events.
        StepTrack* track = sequencer.getStepTrack(0);
        track->setNbStep(kNumSteps);
        track->muteMessages = false;
        sequencer.updateTempo(120.0, kRate);

        context.params = params.data();
        context.sampleRate = kRate;
        context.maxBlockSize = kBlock;
        context.tempo = 120.0;
        // Samples per beat: 60 * 48000 / 120 = 24000.
        context.beatLength = 60.0 * kRate / 120.0;
        context.sequencer = &sequencer;
        context.slice = &slice;
        rack->prepare(context, 0.0);
    }

    void set(int id, double value)
    {
        // Updates both the rack and the shared store, so effects reading either see the same
        // value.
        rack->setParameter(id, value, context);
        params[static_cast<size_t>(id)].store(static_cast<float>(value));
    }

    // Selects the effect, starts the transport at a new tempo and runs noise through it.
    std::vector<float> run()
    {
        rack->reset(index, true, context);
        // 140 BPM gives 60 * 48000 / 140 ≈ 20571.4 samples per beat. The change comes after reset,
        // so the selected effect receives tempoChanged.
        context.tempo = 140.0;
        context.beatLength = 60.0 * kRate / context.tempo;
        rack->tempoChanged(context);
        sequencer.updateTempo(context.tempo, kRate);
        rack->transportStarted(context);
        sequencer.play(0.0);
        context.playing = true;
        context.musicalTime = true;

        std::vector<float> left = effect_test::whiteNoise(kBlock * kBlocks, 7, 0.5f);
        std::vector<float> right = effect_test::whiteNoise(kBlock * kBlocks, 8, 0.5f);
        for (int b = 0; b < kBlocks; ++b)
        {
            // Song position in beats at the block start. For block 3, 1536 / 20571.4 ≈ 0.0747.
            context.songPosition = b * kBlock / context.beatLength;
            context.projectTimeSamples = int64_t{b} * kBlock;
            // The sequencer is advanced before the rack processes the same block.
            sequencer.process(kBlock);
            float* buffers[2] = {left.data() + b * kBlock, right.data() + b * kBlock};
            rack->process(index, buffers, kBlock, context);
        }
        rack->transportStopped(context);
        // Both channels are returned in one vector, so one comparison covers them.
        left.insert(left.end(), right.begin(), right.end());
        return left;
    }

    int32_t index;
    std::array<std::atomic<float>, kNumParameters> params{};
    StepSequencer sequencer;
    std::atomic<int32_t> slice{0};
    EffectContext context;
    std::unique_ptr<EffectRack> rack = std::make_unique<EffectRack>();
};

// A parameter each effect audibly answers to within the run, and two values of it.
struct Case
{
    int32_t effect;
    int32_t id;
    double low;
    double high;
};

const Case kCases[] = {
    {kReverb, kRev3Wet, 0.0, 1.0},          {kSynthverb, kRev1Wet, 0.0, 1.0},
    {kDistofuzz, kFuzzDrive, 0.1, 0.9},     {kRageclip, kClipDrive, 0.1, 0.9},
    {kFourBandFuzz, kFuzzEqLDrive, 0.1, 0.9}, {kBitReducer, kBitReduce, 0.0, 0.8},
    {kStChorus, kChorusMix, 0.2, 0.9},      {kOverdrive, kOverdriveGain, 0.1, 0.9},
    {kFlanger, kFlangerMix, 0.2, 0.9},      {kDelay, kDelayMix, 0.2, 0.9},
    {kGater, kStepValue1 + 1, 0.0, 1.0},    {kAutopan, kPanOffset, 0.0, 0.5},
    {kLpFilter, kLpFiltCut, 0.2, 0.9},      {kHpFilter, kHpFiltCut, 0.2, 0.9},
    {kBpFilter, kBpFiltCut, 0.2, 0.9},      {kPhaser, kPhaserDepth, 0.1, 0.9},
    {kVibrato, kVibratoDepth, 0.1, 0.9},    {kLooper, kLoopSize1, 0.0, 1.0},
};

TEST(EffectRack, EachEffectRunsAloneThroughTheRack)
{
    // Ties the table length to kNumEffects - 1, so adding an effect without a case fails to
    // compile.
    static_assert(std::size(kCases) == kNumEffects - 1, "one case per effect");
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(effectName(c.effect));
        ASSERT_TRUE(EffectRack::processes(c.effect));
        // Guards against a case naming a parameter of another effect.
        ASSERT_EQ(parameterTable()[static_cast<size_t>(c.id)].effect, c.effect);

        std::vector<float> outputs[2];
        for (int take = 0; take < 2; ++take)
        {
            LoneEffect lone(c.effect);
            for (const int32_t id : effectTable()[static_cast<size_t>(c.effect)].parameters)
                lone.set(id, id == c.id ? (take == 0 ? c.low : c.high) : parameterTable()[static_cast<size_t>(id)].engineStart);
            outputs[take] = lone.run();
            double peak = 0.0;
            for (const float x : outputs[take])
            {
                ASSERT_TRUE(std::isfinite(x));
                peak = std::max(peak, std::fabs(static_cast<double>(x)));
            }
            // A loose bound that still catches runaway feedback or gain.
            EXPECT_LT(peak, 8.0);
        }
        EXPECT_NE(outputs[0], outputs[1]) << "the effect hears its own parameter";

        // The same calls on a fresh rack give the same bits.
        LoneEffect again(c.effect);
        for (const int32_t id : effectTable()[static_cast<size_t>(c.effect)].parameters)
            again.set(id, id == c.id ? c.high : parameterTable()[static_cast<size_t>(id)].engineStart);
        // A fresh rack given the same calls must reproduce the high take exactly, so no hidden
        // global state may leak between racks.
        EXPECT_EQ(again.run(), outputs[1]);
    }
}

TEST(EffectRack, ParametersReachTheEffectThatOwnsThem)
{
    EffectRack rack;
    std::array<int32_t, kNumParameters> expected{};
    // Builds the expected owner of each id from the effect table. Ids listed by no effect stay 0.
    for (int index = 0; index < kNumEffects; ++index)
        for (const int32_t id : effectTable()[static_cast<size_t>(index)].parameters)
            expected[static_cast<size_t>(id)] = index;
    for (int id = 0; id < kNumParameters; ++id)
        EXPECT_EQ(rack.ownerOf(id), expected[static_cast<size_t>(id)]) << id;
    // Ids below 0 or past the last parameter must map to kNoFx.
    EXPECT_EQ(rack.ownerOf(-1), kNoFx);
    EXPECT_EQ(rack.ownerOf(kNumParameters), kNoFx);
    EXPECT_FALSE(EffectRack::processes(kNoFx));
    EXPECT_FALSE(EffectRack::processes(kNumEffects));
    EXPECT_FALSE(EffectRack::processes(-1));
}

} // namespace
