/*
 * Tests for the tube transfer table returned by tranytab() and for the Fuzz circuit model, used
 * directly and through DistofuzzFx in the engine. The table tests pin its size, range, anchor
 * values, falling shape and smoothness, and check that lookup clamps at both ends and maps NaN to
 * the low end. The Fuzz tests call init, setDrive and setGainValue, then run sines or noise
 * through process in place. They check peak levels, decay to silence, bounds at extreme controls,
 * equal output at different engine rates, state reset on resume, and bit-identical results between
 * paired and single-channel processing on both vector paths.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "effects/circuit_fuzz.h"
#include "effects/tube_table.h"
#include "engine/tessaro_fx.h"

#include "effect_test_support.h"
#include "tests/support/tessaro_fx_test_access.h"

namespace
{

constexpr double kPi = 3.14159265358979323846;

// Samples amplitude * sin(2π f i / rate) in double precision and stores them as float.
std::vector<float> sine(double frequency, double amplitude, double rate, size_t n)
{
    std::vector<float> x(n);
    for (size_t i = 0; i < n; ++i)
        x[i] = static_cast<float>(amplitude * std::sin(2.0 * kPi * frequency * i / rate));
    return x;
}

} // namespace

TEST(TubeTable, ThroughTheAnchorsSmoothAndFalling)
{
    const TubeTable& t = tranytab();
    // 2001 entries span -5..5 V at 200 steps per volt: 10 * 200 + 1.
    ASSERT_EQ(t.size, 2001);
    EXPECT_EQ(t.low, -5.0f);
    EXPECT_EQ(t.high, 5.0f);
    EXPECT_EQ(t.stepsPerVolt, 200.0f);
    // Index i stands for -5 + i / 200 V, so indices 500, 1000 and 1500 are -2.5, 0 and 2.5 V.
    EXPECT_EQ(t.table[0], 142.15406f);
    EXPECT_EQ(t.table[500], 96.82407f);
    EXPECT_EQ(t.table[1000], 42.09215f);
    EXPECT_EQ(t.table[1500], 33.16113f);
    EXPECT_EQ(t.table[2000], 30.31119f);
    EXPECT_NEAR(t.lookup(-3.571981), 117.75985, 1e-3);
    for (int i = 1; i < t.size; ++i)
        ASSERT_LT(t.table[i], t.table[i - 1]) << i;
    // No kinks: the slope changes by little from one step to the next.
    for (int i = 1; i + 1 < t.size; ++i)
        ASSERT_LT(std::fabs(t.table[i + 1] - 2.0 * t.table[i] + t.table[i - 1]), 0.01) << i;
}

TEST(TubeTable, LookupClampsAtTheEnds)
{
    const TubeTable& t = tranytab();
    const struct
    {
        double volts, expected;
    } cases[] = {{-5.0, 142.15406f}, {-7.0, 142.15406f}, {-1e300, 142.15406f}, {5.0, 30.31119f}, {9.0, 30.31119f},
                 {1e300, 30.31119f}, {std::numeric_limits<double>::quiet_NaN(), 142.15406f}, {0.0, 42.09215f}};
    for (const auto& c : cases)
        EXPECT_EQ(t.lookup(c.volts), c.expected) << c.volts;
    // -2.5025 V lies halfway between index 499 (-2.505 V) and index 500 (-2.5 V), so linear
    // interpolation gives their mean.
    EXPECT_NEAR(t.lookup(-2.5025), 0.5 * (t.table[499] + t.table[500]), 1e-4);
}

TEST(CircuitFuzz, SineLevels)
{
    // 220 Hz at amplitude 0.5, settled peak of the output.
    const struct
    {
        float drive, gainKnob;
        double peak;
    } cases[] = {{0.5f, 0.8f, 0.42}, {1.0f, 0.8f, 0.60}, {0.5f, 0.0f, 0.08}};
    for (const auto& c : cases)
    {
        Fuzz f;
        f.init();
        f.setDrive(c.drive);
        // The knob maps as 0.9 * k + 0.1, so knob 0 gives gain value 0.1 and knob 0.8 gives 0.82.
        f.setGainValue(static_cast<float>(0.9 * c.gainKnob + 0.1));
        auto x = sine(220.0, 0.5, 44100.0, 88200);
        // 512-sample blocks, with a shorter last block; only the second of the two seconds is
        // measured.
        for (size_t done = 0; done < x.size(); done += 512)
            f.process(x.data() + done, static_cast<int>(std::min<size_t>(512, x.size() - done)));
        float p = 0.0f;
        for (size_t i = 44100; i < x.size(); ++i)
            p = std::max(p, std::fabs(x[i]));
        EXPECT_NEAR(p, c.peak, 0.1 * c.peak) << c.drive << " " << c.gainKnob;
    }
}

TEST(CircuitFuzz, SilenceSettlesToZero)
{
    Fuzz f;
    f.init();
    std::vector<float> x(44100, 0.0f);
    f.process(x.data(), 44100);
    for (float v : x)
        ASSERT_LT(std::fabs(v), 0.01f);
    // The last sample must be within 1e-6 of zero, which is tighter than the 0.01 bound on the
    // whole run.
    EXPECT_LT(std::fabs(x.back()), 1e-6f);
}

TEST(CircuitFuzz, NoiseAtEveryControlCornerStaysBounded)
{
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Drive and gain include out-of-range values and NaN; every output must be finite and below 3.
    for (float drive : {0.0f, 1.0f, -4.0f, 9.0f, nan})
        for (float gain : {0.1f, 1.0f, 0.0f, -3.0f, 7.0f, nan})
        {
            Fuzz f;
            f.init();
            f.setDrive(drive);
            f.setGainValue(gain);
            std::vector<float> x(20000);
            for (auto& v : x)
                v = u(rng);
            f.process(x.data(), 20000);
            for (float v : x)
            {
                ASSERT_TRUE(std::isfinite(v)) << drive << " " << gain;
                ASSERT_LT(std::fabs(v), 3.0f) << drive << " " << gain;
            }
        }
}

TEST(CircuitFuzz, SameResponseAtEveryRateAndResumeRestarts)
{
    // The input sines are built at 44100 Hz whatever the engine rate. The slot works in place, so
    // the processed left and right buffers are the result, not ol and orr.
    auto runAt = [](double rate, std::vector<float>& out) {
        TessaroFX fx;
        fx.setParameter(kFx1Id, kDistofuzz / 18.0);
        fx.resume(rate, 512);
        auto left = sine(220.0, 0.5, 44100.0, 4096);
        auto right = sine(330.0, 0.5, 44100.0, 4096);
        std::vector<float> ol(4096), orr(4096);
        for (int done = 0; done < 4096; done += 512)
        {
            float* in[2] = {left.data() + done, right.data() + done};
            float* o[2] = {ol.data() + done, orr.data() + done};
            fx.process(in, o, 512);
        }
        // The slot works in place on the input, ahead of the rate-dependent master stage.
        out = left;
        out.insert(out.end(), right.begin(), right.end());
        // Copies the right-channel fuzz state before resume, then checks that resume zeroes A and
        // the first stage's K.
        const Fuzz state = internals(fx).effect<DistofuzzFx>().fuzz[1];
        fx.resume(rate, 512);
        EXPECT_EQ(internals(fx).effect<DistofuzzFx>().fuzz[1].A, 0.0);
        EXPECT_EQ(internals(fx).effect<DistofuzzFx>().fuzz[1].stages[0].K, 0.0);
        return state;
    };
    std::vector<float> at44, at96;
    const Fuzz a = runAt(44100.0, at44);
    const Fuzz b = runAt(96000.0, at96);
    // The output must be bit-identical at 44.1 and 96 kHz.
    EXPECT_EQ(at44, at96);
    EXPECT_EQ(a.stages[2].o, b.stages[2].o);
    EXPECT_EQ(a.w, b.w);
}

TEST(CircuitFuzz, PairEqualsTwoSingleChannels)
{
    // Long enough for the controls to settle, so the pair runs both while they glide and
    // after; on the processor's widest encodings and on the baseline ones.
    for (bool baseline : {false, true})
    {
        Fuzz l1, r1, l2, r2;
        for (auto* f : {&l1, &r1, &l2, &r2})
            f->init();
        // Only r1 and r2 get drive 1 and gain 0.4; l1 and l2 keep the values init gives them.
        for (auto* f : {&r1, &r2})
        {
            f->setDrive(1.0f);
            f->setGainValue(0.4f);
        }
        // On the baseline pass only l1 and r1 use the baseline vectors, so the comparison also
        // spans both vector paths.
        if (baseline)
        {
            l1.useBaselineVectors();
            r1.useBaselineVectors();
        }
        auto a = sine(220.0, 0.5, 44100.0, 12000);
        auto b = sine(97.0, 0.9, 44100.0, 12000);
        std::vector<float> la = a, ra = b, lb = a, rb = b;
        effect_test::runPairAndSingles(l1, r1, l2, r2, la, ra, lb, rb, 500);
        EXPECT_EQ(la, lb) << baseline;
        EXPECT_EQ(ra, rb) << baseline;
        // Internal state must match as well as the output.
        EXPECT_EQ(l1.stages[1].L, l2.stages[1].L);
        EXPECT_EQ(r1.w, r2.w);
        EXPECT_EQ(l1.A, l2.A);
        EXPECT_EQ(r1.B, r2.B);
    }
}
