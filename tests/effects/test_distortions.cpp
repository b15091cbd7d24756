/*
 * Tests the rage clipper, bit reducer and overdrive on their own, then through the full engine.
 * The standalone tests call each channel or processor class directly and read its state fields
 * (filter state, smoothers, hold count, level state) to check exact samples, hold lengths and
 * settling. The engine tests use EngineRun to put one effect in slot 1. They then compare results
 * across sample rates, block sizes, extreme parameter values, one versus two channels, resumes and
 * slot switches. allFinite and peak reduce each buffer to the two properties most tests assert: no
 * NaN or infinity, and a bounded absolute peak.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <vector>

#include "effects/bit_reducer.h"
#include "effects/overdrive.h"
#include "effects/rage_clip.h"
#include "engine/tessaro_fx.h"

#include "effect_test_support.h"
#include "tests/support/tessaro_fx_test_access.h"

namespace
{

// Stops at the first NaN or infinity. An empty vector counts as finite.
bool allFinite(const std::vector<float>& x)
{
    for (float v : x)
        if (!std::isfinite(v))
            return false;
    return true;
}

// Largest absolute value from index from to the end. It is 0 for an empty range, so a
// positive-peak assertion fails on all-zero output.
float peak(const std::vector<float>& x, size_t from = 0)
{
    float p = 0.0f;
    for (size_t i = from; i < x.size(); ++i)
        p = std::max(p, std::fabs(x[i]));
    return p;
}

// Runs one effect in slot 1 of a fresh engine; the rest of the chain is at its start
// values (all other slots NO FX, master dry/wet 1, volume 1).
struct EngineRun
{
    // Each EngineRun owns a fresh engine, so no effect state carries over between runs.
    std::unique_ptr<TessaroFX> fx = std::make_unique<TessaroFX>();

    // Channels and the slot-1 effect are set before resume, which gets the rate and the largest
    // block the run will pass. The effect index is sent as a normalized value, index divided by
    // 18.
    EngineRun(int effect, double rate, int maxBlock, int channels = 2)
    {
        fx->setChannels(channels, channels);
        fx->setParameter(kFx1Id, effect / 18.0);
        fx->resume(rate, maxBlock);
    }

    // Leaves the slot chain's result (before the master stage) in left and right and the
    // engine's output in outL and outR.
    std::vector<float> outL, outR;
    void run(std::vector<float>& left, std::vector<float>& right, int block)
    {
        // The outputs are resized to the input lengths and zeroed on every run, so they never keep
        // data from an earlier run.
        outL.assign(left.size(), 0.0f);
        outR.assign(right.size(), 0.0f);
        effect_test::runInto(*fx, left, right, outL, outR, block);
    }
};

// Used as a control value to check that an invalid parameter never turns the output into NaN.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

} // namespace

// RAGECLIP

TEST(RageClip, SoftClipperShape)
{
    // Dividing the output for a tiny input by that input gives the small-signal slope, which must
    // equal the ratio of the two constants. A huge input must saturate near 1.0048.
    EXPECT_NEAR(RageClipChannel::softClip(1e-9) / 1e-9, 2.39304178773957 / 2.39707251423435, 1e-8);
    EXPECT_NEAR(RageClipChannel::softClip(1e6), 1.0048, 1e-3);
    // Odd symmetry must hold bit for bit, not just approximately, from small inputs to far past
    // saturation.
    for (double y : {0.01, 0.3, 1.0, 4.0, 100.0})
        EXPECT_EQ(RageClipChannel::softClip(-y), -RageClipChannel::softClip(y)) << y;
}

TEST(RageClip, NeverLeavesPointTwoForAnyControls)
{
    const auto noise = effect_test::noise(6000, 1);
    // Valid values, negatives, far out-of-range values, 1e30 and NaN. Every drive and tune pair
    // runs at each of three rates: 64 pairs per rate, 192 in all.
    const float controls[] = {0.0f, 0.1f, 0.5f, 1.0f, -3.0f, 40.0f, 1e30f, kNaN};
    for (double rate : {8000.0, 44100.0, 192000.0})
        for (float drive : controls)
            for (float tune : controls)
            {
                // A fresh channel for each combination, so one bad setting cannot leave state for
                // the next.
                RageClipChannel clip;
                clip.resume(rate);
                clip.setControls(drive, tune);
                std::vector<float> x = noise;
                for (auto& v : x)
                    v *= 4.0f; // hotter than full scale
                clip.process(x.data(), static_cast<int>(x.size()));
                ASSERT_TRUE(allFinite(x)) << rate << " " << drive << " " << tune;
                // The 0.2 ceiling must hold even though the input is four times hotter than the
                // noise.
                ASSERT_LE(peak(x), 0.2f) << rate << " " << drive << " " << tune;
            }
}

TEST(RageClip, SilenceStaysSilentAndDcDecays)
{
    RageClipChannel clip;
    clip.resume(44100.0);
    clip.setControls(1.0f, 0.0f); // highest gain, lowest corner
    std::vector<float> silence(4096, 0.0f);
    // Zero in must give exactly zero out, with no offset or self-made signal.
    clip.process(silence.data(), 4096);
    EXPECT_EQ(peak(silence), 0.0f);

    // Two seconds of constant 0.5 at 44100 Hz. The input high-pass must pull the tail below 1e-4,
    // while the onset is still driven into the clipper.
    std::vector<float> dc(88200, 0.5f);
    clip.process(dc.data(), static_cast<int>(dc.size()));
    EXPECT_GT(peak(dc), 0.19f); // the step edge is clipped hard
    EXPECT_LT(std::fabs(dc.back()), 1e-4f);
}

TEST(RageClip, ResumeClearsFilterAndRestartsGainAtFloor)
{
    RageClipChannel clip;
    clip.resume(48000.0);
    clip.setControls(1.0f, 0.5f);
    std::vector<float> x = effect_test::noise(5000, 2);
    clip.process(x.data(), static_cast<int>(x.size()));
    // Makes sure the filter state is nonzero, so the reset check below means something.
    ASSERT_NE(clip.hp.state[0], 0.0);

    // Resuming at a new rate must zero both the high-pass state and the drive smoother, which the
    // next lines read directly.
    clip.resume(96000.0);
    EXPECT_EQ(clip.hp.state[0], 0.0);
    EXPECT_EQ(clip.driveSmooth.z, 0.0f);
    clip.setControls(1.0f, 0.5f);
    // First sample after resume: high-pass from rest, gain at its floor of 4.
    const float in = 0.01f;
    // High-pass coefficient for tune 0.5 at 96 kHz, scaled from 44100 and split into 4. The loop
    // applies three of those steps to a filter starting from zero.
    const double a = (44100.0 / (4.0 * 96000.0)) * (0.5f * 0.025 + 0.001700675);
    double h = in;
    for (int k = 0; k < 3; ++k)
        h -= a * h;
    // Gain floor 4, soft clip, clamp to ±0.8, then scale by 0.25. So the output can never pass 0.8
    // * 0.25 = 0.2, which is the bound the other tests use.
    const float expected = std::clamp(static_cast<float>(RageClipChannel::softClip(static_cast<float>(h) * 4.0f)), -0.8f, 0.8f) * 0.25f;
    // Exact equality, so the expected value must follow the channel's float and double rounding
    // step for step.
    EXPECT_EQ(clip.processSample(in), expected);
}

TEST(RageClip, PairEqualsTwoSingleChannels)
{
    // The pair's clipper on the widest vectors the processor has and on the baseline ones,
    // in blocks that leave odd tails; the length is whole blocks.
    const int blocks[][2] = {{600, 3000}, {61, 3050}};
    for (bool baseline : {false, true})
        for (const auto& [block, length] : blocks)
        {
            // l1 and r1 run as a pair, while l2 and r2 each run alone. Each side gets the same
            // controls in both setups.
            RageClipChannel l1, r1, l2, r2;
            for (auto* c : {&l1, &l2})
            {
                c->resume(48000.0);
                c->setControls(0.7f, 0.2f);
            }
            for (auto* c : {&r1, &r2})
            {
                c->resume(48000.0);
                c->setControls(0.05f, 1.0f);
            }
            // Only the pair instances switch to the baseline vectors. The single instances are
            // left unchanged.
            if (baseline)
            {
                l1.useBaselineVectors();
                r1.useBaselineVectors();
            }
            const auto a = effect_test::noise(length, 12), b = effect_test::noise(length, 13);
            std::vector<float> la = a, ra = b, lb = a, rb = b;
            effect_test::runPairAndSingles(l1, r1, l2, r2, la, ra, lb, rb, block);
            EXPECT_EQ(la, lb) << baseline << " " << block;
            EXPECT_EQ(ra, rb) << baseline << " " << block;
            // The two sides have different controls and noise, so they must differ. This shows the
            // equalities above do not pass because both sides came out alike.
            EXPECT_NE(la, ra);
        }
}

// BIT REDUCER

TEST(BitReducer, HoldLengthFromReduce)
{
    const struct
    {
        float v;
        int length;
    } cases[] = {{0.0f, 1}, {0.04f, 1}, {0.05f, 2}, {0.5f, 13}, {0.99f, 24}, {1.0f, 25}, {-2.0f, 1}, {7.0f, 25}, {kNaN, 1}};
    for (const auto& c : cases)
    {
        BitReduzer r;
        r.setReduceRate(c.v);
        EXPECT_EQ(r.holdLength, c.length) << c.v;
    }
}

TEST(BitReducer, IdentitiesAtHoldOneAndMixZero)
{
    const auto noise = effect_test::noise(1000, 3);
    const struct
    {
        float reduce, mix;
        float tolerance;
    } cases[] = {{0.0f, 1.0f, 0.0f}, {0.0f, 0.37f, 2e-7f}, {0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, {0.6f, 0.0f, 0.0f}};
    for (const auto& c : cases)
    {
        BitReduzer r;
        r.setReduceRate(c.reduce);
        r.setDryWet(c.mix);
        std::vector<float> left = noise, right = noise;
        // The right channel is inverted, so a crossed or shared channel path would show up.
        for (auto& v : right)
            v = -v;
        // Blocks of 77 leave a last block of 1000 - 12 * 77 = 76 samples.
        for (size_t done = 0; done < left.size(); done += 77)
        {
            const int n = static_cast<int>(std::min<size_t>(77, left.size() - done));
            float* ch[2] = {left.data() + done, right.data() + done};
            r.process(ch, n);
        }
        for (size_t i = 0; i < noise.size(); ++i)
        {
            ASSERT_NEAR(left[i], noise[i], c.tolerance) << i;
            ASSERT_NEAR(right[i], -noise[i], c.tolerance) << i;
        }
    }
}

TEST(BitReducer, HoldsEveryNthSampleOfTheRunningCount)
{
    // The first block runs dry (mix 0) but still advances the count, so the holds of
    // the following blocks fall on multiples of 25 of the whole stream.
    const auto noise = effect_test::noise(600, 4);
    std::vector<float> left = noise, right = noise;
    BitReduzer r;
    r.setReduceRate(1.0f);
    r.setDryWet(0.0f);
    float* first[2] = {left.data(), right.data()};
    r.process(first, 10);
    r.setDryWet(1.0f);
    // 31-sample blocks starting at 10 do not line up with 25, so hold boundaries fall mid-block.
    for (size_t done = 10; done < left.size(); done += 31)
    {
        const int n = static_cast<int>(std::min<size_t>(31, left.size() - done));
        float* ch[2] = {left.data() + done, right.data() + done};
        r.process(ch, n);
    }
    for (size_t i = 25; i < noise.size(); ++i)
        ASSERT_EQ(left[i], noise[i / 25 * 25]) << i;
    for (size_t i = 10; i < 25; ++i)
        ASSERT_EQ(left[i], noise[0]) << i; // still holding the sample taken at count 0
    // The count covers every processed sample, the dry block included: 10 + 590 = 600.
    EXPECT_EQ(r.phase, 600);
}

TEST(BitReducer, OneBufferIsMixedTwice)
{
    std::vector<float> x = effect_test::noise(100, 5);
    const std::vector<float> in = x;
    BitReduzer r;
    // 4/24 is in the hold-5 range of the rule above, since 24 * 4/24 = 4 and 1 + 4 = 5.
    r.setReduceRate(4.0f / 24.0f); // hold 5
    r.setDryWet(0.5f);
    ASSERT_EQ(r.holdLength, 5);
    // Both channel pointers alias one buffer, so the second pass mixes the once-mixed signal
    // again. At each hold point the once-mixed sample equals its original, because it is mixed
    // with itself, so both passes hold the same value.
    float* ch[2] = {x.data(), x.data()};
    r.process(ch, 100);
    for (size_t i = 0; i < in.size(); ++i)
    {
        const float held = in[i / 5 * 5];
        const float once = 0.5f * in[i] + 0.5f * held;
        // For example i = 7: once = 0.5 in[7] + 0.5 in[5], and the result is 0.25 in[7] + 0.75
        // in[5].
        ASSERT_EQ(x[i], 0.5f * once + 0.5f * held) << i;
    }
}

// OVERDRIVE

TEST(Overdrive, WetZeroPassesUnchanged)
{
    Overdrive od;
    od.setDrive(1.0f);
    od.setDryWet(0.0f);
    std::vector<float> x = effect_test::noise(4096, 6);
    const std::vector<float> in = x;
    // 16 blocks of 256. Wet 0 must leave every bit unchanged, even at full drive.
    for (int done = 0; done < 4096; done += 256)
        od.process(x.data() + done, 256);
    EXPECT_EQ(x, in);
}

TEST(Overdrive, SettledCurveAndLevel)
{
    // Wet 1: y (|y| + d) / (y^2 + (d - 1)|y| + 1) at a level of -d/2 dB.
    const struct
    {
        float drive;
        double d, levelDb;
    } cases[] = {{0.0f, 1.0, -0.5}, {0.5f, 10.5, -5.25}, {1.0f, 20.0, -10.0}};
    for (const auto& c : cases)
    {
        Overdrive od;
        od.setDrive(c.drive);
        od.setDryWet(1.0f);
        std::vector<float> block(64);
        // 2000 blocks of 64 (128000 samples) let the level state settle. The ramp from -32/33 to
        // 31/33 is refilled each block because processing is in place.
        for (int b = 0; b < 2000; ++b)
        {
            for (int i = 0; i < 64; ++i)
                block[i] = (i - 32) / 33.0f;
            od.process(block.data(), 64);
        }
        EXPECT_NEAR(20.0 * std::log10(od.gainState), c.levelDb, 1e-3) << c.drive;
        for (int i = 0; i < 64; ++i)
        {
            const double x = (i - 32) / 33.0f;
            // At x = 1 with d = 20 the curve is 1 * 21 / (1 + 19 + 1) = 1, so full-scale input
            // maps to the level alone.
            const double curve = x * (std::fabs(x) + c.d) / (x * x + (c.d - 1.0) * std::fabs(x) + 1.0);
            ASSERT_NEAR(block[i], curve * std::pow(10.0, c.levelDb / 20.0), 1e-4) << c.drive << " " << x;
        }
    }
}

TEST(Overdrive, PairEqualsTwoSingleChannels)
{
    Overdrive l1, r1, l2, r2;
    for (auto* o : {&l1, &l2})
        o->setDrive(0.8f);
    // The left pair changes only drive and the right pair only wet, so each leaves its other
    // setting at the default and the sides differ.
    for (auto* o : {&r1, &r2})
        o->setDryWet(0.3f);
    const auto a = effect_test::noise(3000, 14), b = effect_test::noise(3000, 15);
    std::vector<float> la = a, ra = b, lb = a, rb = b;
    effect_test::runPairAndSingles(l1, r1, l2, r2, la, ra, lb, rb, 300);
    EXPECT_EQ(la, lb);
    EXPECT_EQ(ra, rb);
}

TEST(Overdrive, RisesFromSilenceAndSurvivesBadControls)
{
    // The level state starts at 0 and gains (1 - 0.999) of its target per sample, while
    // the wet fraction itself starts its smoothing from 0.
    Overdrive od;
    od.setDryWet(1.0f);
    std::vector<float> x(1000, 0.5f);
    od.process(x.data(), 1000);
    const double target = std::pow(10.0, -0.5 / 20.0);
    // After 1000 samples the state is target * (1 - 0.999^1000), about 63% of target.
    EXPECT_NEAR(od.gainState, target * (1.0 - std::pow(0.999, 1000)), 1e-9);
    // After one smoothing step from 0 the wet fraction is 1 - a. Gain is still near 0, so the
    // first output is close to the dry part (1 - wet) * 0.5.
    const double wet = 1.0 - od.wetSmooth.a;
    EXPECT_NEAR(x[0], (1.0 - wet) * 0.5, 1e-3);

    // Out-of-range, overflowing and NaN controls must still give finite output no higher than 1.5.
    for (float v : {-5.0f, 3.0f, 1e30f, -1e30f, kNaN})
    {
        Overdrive bad;
        bad.setDrive(v);
        bad.setDryWet(v);
        std::vector<float> y = effect_test::noise(8192, 7);
        for (int done = 0; done < 8192; done += 512)
            bad.process(y.data() + done, 512);
        EXPECT_TRUE(allFinite(y)) << v;
        EXPECT_LE(peak(y), 1.5f) << v;
    }
}

// Through the engine

TEST(DistortionEngine, AllRatesAndBlockSizesFiniteBoundedAndConsistent)
{
    const struct
    {
        int effect;
        float bound;
        bool blockInvariant; // OVERDRIVE steps its smoothers once per block
    } effects[] = {{kDistofuzz, 3.0f, true}, {kRageclip, 0.2f, true}, {kFourBandFuzz, 2.0f, true},
                   {kBitReducer, 1.0f, true}, {kOverdrive, 1.5f, false}};
    // 8192 divides evenly by every block size below.
    const int n = 8192;
    const auto noiseL = effect_test::noise(n, 8);
    const auto noiseR = effect_test::noise(n, 9);
    for (const auto& e : effects)
        for (double rate : {44100.0, 48000.0, 96000.0, 192000.0})
        {
            std::vector<float> reference;
            // The block-1 run is the reference. For effects marked blockInvariant, every larger
            // block must match it bit for bit.
            for (int block : {1, 64, 512, 4096})
            {
                // A new engine per block size, so each run starts from the same state. A maximum
                // block of 4096 covers the largest size.
                EngineRun run(e.effect, rate, 4096);
                std::vector<float> left = noiseL, right = noiseR;
                run.run(left, right, block);
                ASSERT_TRUE(allFinite(left) && allFinite(right)) << e.effect << " " << rate << " " << block;
                ASSERT_TRUE(allFinite(run.outL) && allFinite(run.outR)) << e.effect << " " << rate << " " << block;
                ASSERT_LE(std::max(peak(left), peak(right)), e.bound) << e.effect << " " << rate << " " << block;
                ASSERT_LE(std::max(peak(run.outL), peak(run.outR)), e.bound) << e.effect << " " << rate << " " << block;
                // The second half of the output must be nonzero, so the engine is not silent once
                // settled.
                ASSERT_GT(peak(run.outL, n / 2), 0.0f) << e.effect;
                // The master volume ramps up once per channel block, so compare the slot
                // chain's own result.
                left.insert(left.end(), right.begin(), right.end());
                // Left is extended with right, so one comparison covers both channels.
                if (reference.empty())
                    reference = left;
                else if (e.blockInvariant)
                {
                    ASSERT_EQ(left, reference) << e.effect << " " << rate << " " << block;
                }
            }
        }
}

TEST(DistortionEngine, ExtremeParametersAndRates)
{
    const struct
    {
        int effect;
        std::vector<int> ids;
        float bound;
    } effects[] = {{kDistofuzz, {kFuzzDrive, kFuzzGain}, 3.0f},
                   {kRageclip, {kClipDrive, kClipTune}, 0.2f},
                   {kFourBandFuzz, {kFuzzEqLDrive, kFuzzEqLmDrive, kFuzzEqHmDrive, kFuzzEqHDrive}, 2.0f},
                   {kBitReducer, {kBitReduce, kBitReduceDW}, 1.0f},
                   {kOverdrive, {kOverdriveGain, kOverdriveDW}, 1.5f}};
    // -1 and 5 lie outside the normalized range. 1e30 and NaN test overflow and invalid input. 6 x
    // 6 = 36 combinations per rate.
    const double values[] = {0.0, 1.0, -1.0, 5.0, 1e30, std::nan("")};
    const auto noise = effect_test::noise(3000, 10);
    for (const auto& e : effects)
        for (double rate : {8000.0, 192000.0})
        {
            // One engine per effect and rate: the settings follow each other, so the
            // effect also has to recover from the state the previous ones left.
            EngineRun run(e.effect, rate, 1024);
            for (double v0 : values)
                for (double v1 : values)
                {
                    // Even-indexed parameters take v0 and odd ones v1. For the four-band fuzz, the
                    // low and high-mid drives get v0, and the low-mid and high drives get v1.
                    for (size_t k = 0; k < e.ids.size(); ++k)
                        run.fx->setParameter(e.ids[k], k % 2 == 0 ? v0 : v1);
                    std::vector<float> left = noise, right = noise;
                    run.run(left, right, 1000);
                    ASSERT_TRUE(allFinite(left) && allFinite(right)) << e.effect << " " << v0 << " " << v1;
                    ASSERT_TRUE(allFinite(run.outL) && allFinite(run.outR)) << e.effect << " " << v0 << " " << v1;
                    // Only the slot result is held to the effect's bound. The engine output is
                    // only checked for finiteness.
                    ASSERT_LE(std::max(peak(left), peak(right)), e.bound) << e.effect << " " << v0 << " " << v1;
                }
        }
}

TEST(DistortionEngine, OneChannelRunsTheFirstInstanceOnly)
{
    // Per-channel effects process the single buffer once with instance 0; the bit
    // reducer sees the buffer as both of its channels.
    const auto noise = effect_test::noise(2048, 11);
    for (int effect : {kDistofuzz, kRageclip, kFourBandFuzz, kOverdrive, kBitReducer})
    {
        TessaroFX mono;
        mono.setChannels(1, 1);
        // Mono calls setChannels(1, 1). Stereo never calls setChannels.
        mono.setParameter(kFx1Id, effect / 18.0);
        mono.resume(44100.0, 512);
        TessaroFX stereo;
        stereo.setParameter(kFx1Id, effect / 18.0);
        stereo.resume(44100.0, 512);
        for (TessaroFX* fx : {&mono, &stereo})
            fx->setParameter(kBitReduce, 0.5); // hold 13 at mix 1: mixing twice is exact

        std::vector<float> m = noise;
        std::vector<float> mOut(m.size());
        // Both stereo inputs carry the same noise, so instance 0 on the mono buffer can be
        // compared with each stereo side.
        std::vector<float> l = noise, r = noise, lOut(m.size()), rOut(m.size());
        for (int done = 0; done < 2048; done += 512)
        {
            float* in1[1] = {m.data() + done};
            float* out1[1] = {mOut.data() + done};
            mono.process(in1, out1, 512);
            float* in2[2] = {l.data() + done, r.data() + done};
            float* out2[2] = {lOut.data() + done, rOut.data() + done};
            stereo.process(in2, out2, 512);
        }
        // Compare the slot results left in place in the input buffers.
        EXPECT_EQ(m, l) << effect;
        // Left equal to right shows the two stereo instances give the same result here.
        EXPECT_EQ(l, r) << effect;
        // The effect must actually change the signal, so the equalities above are not a
        // pass-through.
        EXPECT_NE(m, noise) << effect;
    }
    // Parameter routing with one channel: a set low drive reaches instance 0 of the four-band
    // fuzz, while instance 1 still reports 0.6.
    TessaroFX mono;
    mono.setChannels(1, 1);
    mono.setParameter(kFuzzEqLDrive, 0.25);
    EXPECT_EQ(internals(mono).effect<FourBandFuzzFx>().quadrafuzz[0].getParameterValue(Quadrafuzz::kLowDrive), 0.25f);
    EXPECT_EQ(internals(mono).effect<FourBandFuzzFx>().quadrafuzz[1].getParameterValue(Quadrafuzz::kLowDrive), 0.6f);
}

TEST(DistortionEngine, StateAcrossResumeAndSlotSwitches)
{
    TessaroFX fx;
    fx.resume(44100.0, 256);
    std::vector<float> l(256), r(256), ol(256), orr(256);
    // Selects the effect, fills left with level and right with -level, then runs 8 blocks of 256.
    // The buffers are filled once per call.
    auto block = [&](int effect, float level) {
        fx.setParameter(kFx1Id, effect / 18.0);
        std::fill(l.begin(), l.end(), level);
        std::fill(r.begin(), r.end(), -level);
        float* in[2] = {l.data(), r.data()};
        float* out[2] = {ol.data(), orr.data()};
        for (int i = 0; i < 8; ++i)
            fx.process(in, out, 256);
    };
    fx.setParameter(kBitReduce, 0.5);
    block(kBitReducer, 0.3f);
    block(kOverdrive, 0.3f);
    block(kRageclip, 0.3f);
    block(kDistofuzz, 0.3f);
    block(kFourBandFuzz, 0.3f);
    TessaroFXTestAccess access = internals(fx);
    const auto& bitReducer = access.effect<BitReducerFx>().bitReducer;
    const auto& overdrive = access.effect<OverdriveFx>().overdrive;
    const auto& quadrafuzz = access.effect<FourBandFuzzFx>().quadrafuzz;
    const auto& clip = access.effect<RageclipFx>().clip;
    const auto& fuzz = access.effect<DistofuzzFx>().fuzz;
    // Snapshots of state from the first run of each effect, compared after resume below.
    const int64_t phase = bitReducer.phase;
    const double gain = overdrive[0].gainState;
    const double band = quadrafuzz[0].bandFilters().y1[0];
    ASSERT_NE(clip[0].hp.state[0], 0.0);
    ASSERT_NE(fuzz[0].A, 0.0);
    // 8 * 256 = 2048. The count did not move during the 32 blocks run with other effects selected.
    ASSERT_EQ(phase, 8 * 256);

    // A slot switch keeps everything; so does resume, except for the clipper's filter and
    // smoother and the circuit fuzz, which start from rest.
    block(kNoFx, 0.0f);
    EXPECT_NE(fuzz[0].A, 0.0);
    EXPECT_NE(clip[0].hp.state[0], 0.0);
    // A resume at a new rate and block size. The checks below show which states it keeps and which
    // it clears.
    fx.resume(96000.0, 512);
    EXPECT_EQ(bitReducer.phase, phase);
    EXPECT_EQ(overdrive[0].gainState, gain);
    EXPECT_EQ(quadrafuzz[0].bandFilters().y1[0], band);
    EXPECT_EQ(clip[0].hp.state[0], 0.0);
    EXPECT_EQ(clip[1].driveSmooth.z, 0.0f);
    EXPECT_EQ(fuzz[0].A, 0.0);
    EXPECT_EQ(fuzz[1].stages[2].o, 0.0);
}
