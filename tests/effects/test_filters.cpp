/*
 * Checks the filter effects at four levels: the control mappings, the smoothers and envelope
 * follower, the raw ladder and HighLife filters, and the `LadderFilterEffect` and
 * `HighpassFilterEffect` wrappers, both alone and inside the `TessaroFX` engine. Most gain checks
 * play a sine, skip the first half as settling time, and compare the RMS of the rest with
 * amplitude/√2, which is the RMS of the clean sine. The engine tests pick an effect by setting
 * `kFx1Id` to the effect number divided by 18. They then read the live filter state through
 * `internals()`.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>
#include <vector>

#include "effects/dsp/envelope_follower.h"
#include "effects/dsp/highlife_filter.h"
#include "effects/dsp/ladder_filter.h"
#include "effects/filters.h"
#include "engine/tessaro_fx.h"

#include "effect_test_support.h"
#include "tests/support/tessaro_fx_test_access.h"

namespace {

// The sweeps run every rate against every block size. The range reaches from 8 kHz, where Nyquist
// is close to the audio band, up to 192 kHz.
constexpr double kRates[] = {8000.0, 44100.0, 48000.0, 96000.0, 192000.0};
// A block size of 1 exercises per-sample parameter handling; 4096 exercises long blocks.
constexpr int kBlocks[] = {1, 64, 512, 4096};
constexpr int kFilterEffects[] = {kLpFilter, kHpFilter, kBpFilter};

using effect_test::EngineRig;
using effect_test::sine;
using effect_test::whiteNoise;

// Root mean square of x[from..end), used to measure only the settled tail. `from` must be below
// x.size(), or the division is by zero.
double rmsFrom(const std::vector<float>& x, size_t from)
{
    double sum = 0.0;
    for (size_t i = from; i < x.size(); ++i)
        sum += static_cast<double>(x[i]) * x[i];
    return std::sqrt(sum / static_cast<double>(x.size() - from));
}

// Parameter IDs of CUTOFF, RESONANCE and ENV for a filter effect.
int cutoffId(int effect)
{
    // Only the CUTOFF ID is returned. The sweeps reach RESONANCE and ENV as cutoffId + 1 and + 2,
    // so those three IDs must stay consecutive for every filter.
    return effect == kLpFilter ? kLpFiltCut : effect == kHpFilter ? kHpFiltCut : kBpFiltCut;
}

// Steady-state gain in dB of a filter effect for a sine, with the smoothers settled.
template <typename Effect>
double effectGainDb(Effect& effect, double rate, double freqHz, float cut, float res, float env = 0.0f)
{
    const float amplitude = 0.1f;
    // 0.6 s of tone, for example 26460 samples at 44.1 kHz. The whole run goes through as one
    // block, and the measurement starts at sample 13230.
    std::vector<float> left = sine(static_cast<size_t>(rate * 0.6), freqHz, rate, amplitude);
    std::vector<float> right = left;
    float* buffers[2] = {left.data(), right.data()};
    effect.process(buffers, static_cast<int>(left.size()), 2, cut, res, env);
    // A 0.1 sine has an RMS of 0.0707. An output RMS of 0.0707 therefore reads as 0 dB, and half
    // of it reads as −6 dB. Only the left channel is measured.
    const double gain = rmsFrom(left, left.size() / 2) / (amplitude / std::sqrt(2.0));
    return 20.0 * std::log10(gain);
}

// The cases follow one rule: clamp 0.88·cut + 0.6·env·envelope to [0.1, 1], then square it. For
// example, cut 1, env −5 and envelope 1 give 0.88 − 3 = −2.12, which is held at 0.1 and squared to
// 0.01. A NaN cut also ends up at the floor.
TEST(FilterControl, CutoffMappingAndFloor)
{
    const struct
    {
        double envelope;
        float cut;
        float env;
        float control;
    } cases[] = {
        {0.0, 1.0f, 0.0f, 0.7744f},   // 0.88 squared
        {0.0, 0.0f, 0.0f, 0.01f},     // below 0.1: the floor
        {0.0, 0.1f, 0.0f, 0.01f},     // 0.088 is still below 0.1
        {0.0, 0.5f, 0.0f, 0.1936f},   // 0.44 squared
        {1.0, 0.0f, 1.0f, 0.36f},     // a full-scale envelope adds 0.6
        {1.0, 1.0f, 1.0f, 1.0f},      // 1.48 is held at 1
        {0.5, 0.5f, 0.0f, 0.1936f},   // ENV 0: the envelope has no say
        {1.0, 1.0f, -5.0f, 0.01f},    // out of range knobs stay within the range
        {0.0, 40.0f, 0.0f, 1.0f},
        {0.0, std::numeric_limits<float>::quiet_NaN(), 0.0f, 0.01f},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(filterCutoffControl(c.envelope, c.cut, c.env), c.control, 2e-6f)
            << c.envelope << " " << c.cut << " " << c.env;

    // The corner in Hz is control × Nyquist + 5. For example, 0.7744 × 22050 + 5 = 17080.52, and
    // the floor gives 0.01 × 22050 + 5 = 225.5 Hz.
    EXPECT_NEAR(ladderCutoffHz(0.7744f, 44100.0f), 17080.52f, 0.01f);
    EXPECT_NEAR(ladderCutoffHz(0.01f, 44100.0f), 225.5f, 0.01f);
}

// Both mappings clamp the knob to [0.1, 1] and scale it by 0.9. So 0.05 and −2 give 0.09, and 3
// gives 0.9.
TEST(FilterControl, ResonanceFloorAndCeiling)
{
    const struct
    {
        float r;
        float ladder;
        float highpass;
    } cases[] = {{0.0f, 0.09f, 0.09f}, {0.05f, 0.09f, 0.09f}, {0.1f, 0.09f, 0.09f}, {0.5f, 0.45f, 0.45f},
                 {1.0f, 0.9f, 0.9f},   {3.0f, 0.9f, 0.9f},    {-2.0f, 0.09f, 0.09f}};
    for (const auto& c : cases)
    {
        EXPECT_FLOAT_EQ(ladderResonance(c.r), c.ladder) << c.r;
        EXPECT_FLOAT_EQ(highpassResonance(c.r), c.highpass) << c.r;
    }
}

TEST(FilterControl, SmoothersRestartOnPrepareAndTake60Ms)
{
    LadderFilterEffect lp(LadderFilter::FilterMode::kLp24, 1.5f);
    lp.prepare(44100.0);
    EXPECT_NEAR(lp.cutoffSmooth.a, 0.997628f, 1e-6f);
    EXPECT_EQ(lp.cutoffSmooth.z, 0.0f);
    EXPECT_EQ(lp.resonanceSmooth.z, 0.0f);
    std::vector<float> x(1, 0.0f);
    float* buffers[2] = {x.data(), x.data()};
    // One sample with CUTOFF 1 and RESONANCE 1, starting from z = 0. The first smoother step gives
    // z = (1 − a) × target.
    lp.process(buffers, 1, 1, 1.0f, 1.0f, 0.0f);
    // With a cutoff target of 0.7744 (0.88 squared), z after one step is 0.7744 × 0.002372.
    EXPECT_NEAR(lp.cutoffSmooth.z, 0.7744f * 0.002372f, 2e-6f);
    // Here z equals (1 − a) × 1, so the resonance smoother's target for a knob of 1 is 1 itself,
    // not the 0.9 that the resonance mapping gives.
    EXPECT_NEAR(lp.resonanceSmooth.z, 0.002372f, 2e-6f);

    HighpassFilterEffect hp;
    hp.prepare(96000.0);
    EXPECT_NEAR(hp.cutoffSmooth.a, std::exp(-6.2831855f / (60.0f * 0.001f * 96000.0f)), 1e-7f);
}

// With a 10 ms attack and a 250 ms release, a step input reaches exactly 0.99 after the attack
// time. After the release time of silence, the envelope falls to 1 % of where it started.
TEST(EnvelopeFollower, AttackAndReleaseCover99PercentInTheirTimes)
{
    for (int rate : {8000, 44100, 192000})
    {
        EnvelopeFollower follower;
        follower.setup(10.0, 250.0, rate);
        // 10 ms in samples, for example 441 at 44.1 kHz. One sample short of this, the envelope
        // must still be under 0.99.
        const int attack = rate / 100;
        const int release = rate / 4;
        const float one = 1.0f;
        for (int i = 0; i < attack - 1; ++i)
            follower.process(one);
        EXPECT_LT(follower.envelope, 0.99) << rate;
        follower.process(one);
        EXPECT_NEAR(follower.envelope, 0.99, 1e-9) << rate;

        const float silence = 0.0f;
        const double start = follower.envelope;
        for (int i = 0; i < release; ++i)
            follower.process(silence);
        EXPECT_NEAR(follower.envelope, start * 0.01, 1e-9) << rate;
    }
}

// With resonance 0, each mode is measured over the second half of 0.5 s of a 0.01 sine with the
// corner at 1 kHz. 62.5 Hz is four octaves below the band-pass centre and 16 kHz is four octaves
// above it.
TEST(LadderFilter, LowPassAndBandPassShapes)
{
    const double rate = 48000.0;
    const float fc = 1000.0f;
    const struct
    {
        LadderFilter::FilterMode mode;
        double freqHz;
        double minDb;
        double maxDb;
    } cases[] = {
        {LadderFilter::FilterMode::kLp24, 100.0, -1.5, 0.5},    // passband
        {LadderFilter::FilterMode::kLp24, 1000.0, -14.0, -8.0}, // four poles at their corner
        {LadderFilter::FilterMode::kLp24, 8000.0, -200.0, -65.0},
        {LadderFilter::FilterMode::kBp24, 1000.0, -1.5, 1.5},   // unity at the centre
        {LadderFilter::FilterMode::kBp24, 62.5, -200.0, -33.0}, // 12 dB per octave each side
        {LadderFilter::FilterMode::kBp24, 16000.0, -200.0, -33.0},
    };
    for (const auto& c : cases)
    {
        LadderFilter filter;
        filter.Init(static_cast<float>(rate));
        filter.SetFilterMode(c.mode);
        filter.SetFreq(fc);
        filter.SetRes(0.0f);
        std::vector<float> x = sine(24000, c.freqHz, rate, 0.01f);
        for (float& v : x)
            v = filter.Process(v);
        // 12000 samples skip the first quarter second at 48 kHz. The reference is the RMS of the
        // 0.01 sine.
        const double db = 20.0 * std::log10(rmsFrom(x, 12000) / (0.01 / std::sqrt(2.0)));
        EXPECT_GE(db, c.minDb) << c.freqHz;
        EXPECT_LE(db, c.maxDb) << c.freqHz;
    }
}

TEST(LadderFilter, ResonanceRaisesTheCornerAndDriveSaturates)
{
    const double rate = 44100.0;
    double cornerDb[2];
    const float resonance[2] = {0.0f, 0.9f};
    for (int i = 0; i < 2; ++i)
    {
        LadderFilter filter;
        filter.Init(static_cast<float>(rate));
        filter.SetFreq(2000.0f);
        filter.SetRes(resonance[i]);
        std::vector<float> x = sine(22050, 2000.0, rate, 0.01f);
        for (float& v : x)
            v = filter.Process(v);
        cornerDb[i] = 20.0 * std::log10(rmsFrom(x, 11025) / (0.01 / std::sqrt(2.0)));
    }
    // A resonance of 0.9 must lift the response at the 2 kHz corner more than 15 dB above the
    // response at resonance 0.
    EXPECT_GT(cornerDb[1] - cornerDb[0], 15.0);

    // Small signals keep their level whatever the drive; loud ones are rounded off.
    LadderFilter filter;
    filter.Init(static_cast<float>(rate));
    filter.SetFreq(15000.0f);
    // The corner is 15 kHz, so a constant input passes through the low-pass. Any loss on it then
    // comes from the drive stage alone.
    filter.SetInputDrive(2.0f);
    float y = 0.0f;
    for (int i = 0; i < 4000; ++i)
        y = filter.Process(0.01f);
    EXPECT_NEAR(y, 0.01f, 0.002f);
    for (int i = 0; i < 4000; ++i)
        y = filter.Process(2.0f);
    // A constant 2.0 must come out below 0.6; a linear path would give about 2.0.
    EXPECT_LT(y, 0.6f);
}

TEST(LadderFilter, CornerIsHeldBelowNyquist)
{
    for (double rate : kRates)
    {
        LadderFilter filter;
        filter.Init(static_cast<float>(rate));
        // The corner is held at or below 0.49 × rate. A negative request is raised to a 5 Hz
        // floor, and resonance stays below 1.
        filter.SetFreq(static_cast<float>(rate)); // far beyond Nyquist
        EXPECT_LE(filter.getFreq(), 0.49f * static_cast<float>(rate));
        filter.SetFreq(-3.0f);
        EXPECT_EQ(filter.getFreq(), 5.0f);
        filter.SetRes(7.0f);
        EXPECT_LT(filter.getRes(), 1.0f);
    }
}

TEST(HighLifeFilter, NoiseHasTheRangeOfRandAndItsOwnSequence)
{
    CHighLifeFilter filter;
    int32_t lowest = std::numeric_limits<int32_t>::max();
    int32_t highest = 0;
    for (int i = 0; i < 100000; ++i)
    {
        const int32_t n = filter.nextNoise();
        ASSERT_GE(n, 0);
        lowest = std::min(lowest, n);
        highest = std::max(highest, n);
    }
    // Over 100000 draws the noise must come within 2^20 of both 0 and 0x7FFFFFFF, the full
    // non-negative int32 range.
    EXPECT_LT(lowest, 1 << 20);
    EXPECT_GT(highest, 0x7FFFFFFF - (1 << 20));

    // The output does not depend on anyone else drawing from the process-wide generator.
    CHighLifeFilter a;
    // Two fresh filters are fed the same input, while `std::rand` is reseeded and drawn 1000 times
    // between them. Identical outputs show that the noise state belongs to each instance.
    CHighLifeFilter b;
    std::vector<float> x = whiteNoise(4096, 9, 0.5f);
    std::srand(1);
    std::vector<float> ya;
    for (float v : x)
        ya.push_back(a.work(v, 0.3f, 0.5f, CHighLifeFilter::kHighPass));
    for (int i = 0; i < 1000; ++i)
        (void)std::rand();
    std::vector<float> yb;
    for (float v : x)
        yb.push_back(b.work(v, 0.3f, 0.5f, CHighLifeFilter::kHighPass));
    EXPECT_EQ(ya, yb);

    // Cleared, it repeats itself.
    a.clear_filter();
    // After `clear_filter` the first output repeats exactly, so clearing resets the noise state as
    // well as the stages.
    std::vector<float> again;
    for (float v : x)
        again.push_back(a.work(v, 0.3f, 0.5f, CHighLifeFilter::kHighPass));
    EXPECT_EQ(ya, again);
}

// A constant 0.25 is fed for 20000 samples with cutoff 0.2 and resonance 0. The low-pass tap
// passes it, while the high-pass and band-pass taps settle to 0. An unlisted type, 7, also settles
// to 0.
TEST(HighLifeFilter, TapsAndSilence)
{
    const struct
    {
        int type;
        double dcGain; // steady response to a constant input
    } cases[] = {{CHighLifeFilter::kLowPass, 1.0}, {CHighLifeFilter::kHighPass, 0.0}, {CHighLifeFilter::kBandPass, 0.0},
                 {7, 0.0}};
    for (const auto& c : cases)
    {
        CHighLifeFilter filter;
        float y = 0.0f;
        for (int i = 0; i < 20000; ++i)
            y = filter.work(0.25f, 0.2f, 0.0f, c.type);
        EXPECT_NEAR(y, 0.25 * c.dcGain, 1e-3) << c.type;
    }

    // Silence in: the noise keeps the stages tiny but well clear of subnormals.
    CHighLifeFilter filter;
    for (int i = 0; i < 100000; ++i)
    {
        const float y = filter.work(0.0f, 0.05f, 0.9f, CHighLifeFilter::kHighPass);
        ASSERT_LT(std::fabs(y), 1e-4f);
        // Each sample must be exactly zero or at least FLT_MIN. Subnormal values in the output or
        // in stage b4 fail the test.
        ASSERT_TRUE(y == 0.0f || std::fabs(y) >= FLT_MIN);
        ASSERT_TRUE(filter.b4 == 0.0f || std::fabs(filter.b4) >= FLT_MIN);
    }
}

TEST(FilterEffect, CornersFollowCutoff)
{
    const double rate = 44100.0;
    // LP and BP corner at CUTOFF 0.3: 0.264^2 x 22050 + 5 = 1541.8 Hz.
    const struct
    {
        int effect;
        double freqHz;
        double minDb;
        double maxDb;
    } cases[] = {
        {kLpFilter, 150.0, -3.0, 0.5},  {kLpFilter, 12000.0, -200.0, -50.0},
        {kBpFilter, 1541.8, -3.0, 3.0}, {kBpFilter, 100.0, -200.0, -35.0},
        {kBpFilter, 18000.0, -200.0, -30.0},
    };
    for (const auto& c : cases)
    {
        // The mode and the second constructor argument are chosen per effect, using the same pairs
        // as the block-size test at the end.
        LadderFilterEffect effect(c.effect == kLpFilter ? LadderFilter::FilterMode::kLp24 : LadderFilter::FilterMode::kBp24,
                                  c.effect == kLpFilter ? 1.5f : 2.0f);
        effect.prepare(rate);
        const double db = effectGainDb(effect, rate, c.freqHz, 0.3f, 0.0f);
        EXPECT_GE(db, c.minDb) << c.effect << " " << c.freqHz;
        EXPECT_LE(db, c.maxDb) << c.effect << " " << c.freqHz;
    }

    // The high-pass corner is a fraction of the rate: the same CUTOFF passes the same
    // fraction of the band at every rate.
    for (double hpRate : {44100.0, 96000.0})
    {
        HighpassFilterEffect hp;
        hp.prepare(hpRate);
        // rate/882 is 50 Hz at 44.1 kHz and about 108.8 Hz at 96 kHz. rate/3 lies high in the
        // band.
        const double low = effectGainDb(hp, hpRate, hpRate / 882.0, 0.5f, 0.0f);
        // `prepare` is called again so that the second tone also starts with the cutoff and
        // resonance smoothers at z = 0.
        hp.prepare(hpRate);
        const double high = effectGainDb(hp, hpRate, hpRate / 3.0, 0.5f, 0.0f);
        EXPECT_LT(low, -25.0) << hpRate;
        EXPECT_GT(high, -3.0) << hpRate;
        EXPECT_LT(high, 3.0) << hpRate;
    }
}

TEST(FilterEffect, EnvelopeOpensTheCutoff)
{
    // A loud 6 kHz tone through LP FILTER at CUTOFF 0: ENV 1 lets it through.
    const double rate = 44100.0;
    // CUTOFF 0 puts the control at its 0.01 floor, a 225.5 Hz corner. The 6 kHz tone sits about
    // 4.7 octaves above it.
    double db[2];
    for (int i = 0; i < 2; ++i)
    {
        LadderFilterEffect lp(LadderFilter::FilterMode::kLp24, 1.5f);
        lp.prepare(rate);
        std::vector<float> left = sine(26460, 6000.0, rate, 0.5f);
        std::vector<float> right = left;
        float* buffers[2] = {left.data(), right.data()};
        lp.process(buffers, static_cast<int>(left.size()), 2, 0.0f, 0.0f, i == 0 ? 0.0f : 1.0f);
        db[i] = 20.0 * std::log10(rmsFrom(left, 13230) / (0.5 / std::sqrt(2.0)));
    }
    // ENV 1 with a 0.5 tone adds to the cutoff control and must open the filter by more than 40
    // dB.
    EXPECT_LT(db[0], -60.0);
    EXPECT_GT(db[1] - db[0], 40.0);
}

TEST(FilterEffect, OneChannelRunsOnlyTheFirstFilter)
{
    std::vector<float> mono = whiteNoise(4096, 3, 0.5f);
    float* buffers[2] = {mono.data(), mono.data()};
    LadderFilterEffect lp(LadderFilter::FilterMode::kLp24, 1.5f);
    // Both buffer pointers alias one vector, and the channel count is 1. The high-pass then
    // filters the low-pass output, and neither effect is prepared first.
    lp.process(buffers, 4096, 1, 0.5f, 0.5f, 0.5f);
    HighpassFilterEffect hp;
    hp.process(buffers, 4096, 1, 0.5f, 0.5f, 0.5f);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_NE(lp.filters[0].stage(i), 0.0f);
        EXPECT_EQ(lp.filters[1].stage(i), 0.0f);
    }
    EXPECT_NE(hp.filters[0].b4, 0.0f);
    EXPECT_EQ(hp.filters[1].b4, 0.0f);
    // The second filter's noise state still equals `kNoiseSeed`, so it never drew any noise.
    EXPECT_EQ(hp.filters[1].noiseState, CHighLifeFilter::kNoiseSeed);

    // Through the engine in a one-channel arrangement the same holds.
    TessaroFX fx;
    fx.resume(44100.0, 512);
    fx.setChannels(1, 1);
    // The engine's input and output arrays are the same buffer here.
    fx.setParameter(kFx1Id, kBpFilter / 18.0);
    std::vector<float> x = whiteNoise(512, 4, 0.5f);
    float* engineBuffers[1] = {x.data()};
    fx.process(engineBuffers, engineBuffers, 512);
    EXPECT_NE(internals(fx).effect<BpFilterFx>().filter.filters[0].stage(3), 0.0f);
    EXPECT_EQ(internals(fx).effect<BpFilterFx>().filter.filters[1].stage(3), 0.0f);
}

TEST(FilterEffect, StateSurvivesSlotSwitches)
{
    EngineRig rig(44100.0, 512);
    rig.fx->setParameter(kFx1Id, kLpFilter / 18.0);
    std::vector<float> left = whiteNoise(2048, 5, 0.5f);
    std::vector<float> right = whiteNoise(2048, 6, 0.5f);
    rig.run(left, right);
    const LadderFilterEffect& lp = internals(*rig.fx).effect<LpFilterFx>().filter;
    const float stage = lp.filters[0].stage(3);
    const double envelope = lp.follower.envelope;
    ASSERT_NE(stage, 0.0f);
    // No process call comes between these calls, so the check is that switching the slot and
    // toggling bypass leave the filter stage and the envelope as they were.
    rig.fx->setParameter(kFx1Id, 0.0);
    rig.fx->setParameter(kFx1Id, kLpFilter / 18.0);
    rig.fx->setParameter(kFx1Bypass, 0.0);
    rig.fx->setParameter(kFx1Bypass, 1.0);
    EXPECT_EQ(lp.filters[0].stage(3), stage);
    EXPECT_EQ(lp.follower.envelope, envelope);
}

// Every filter at every rate and block size, through the engine, on full-scale noise
// with resonance and envelope at their maximum: finite and bounded.
TEST(FilterSweep, FiniteAndBoundedAtEveryRateAndBlock)
{
    // 3 effects × 5 rates × 4 block sizes gives 60 fresh engines, with CUTOFF 0.6 and RESONANCE
    // and ENV at 1.
    for (int effect : kFilterEffects)
        for (double rate : kRates)
            for (int block : kBlocks)
            {
                EngineRig rig(rate, block);
                const int cut = cutoffId(effect);
                rig.fx->setParameter(cut, 0.6);
                rig.fx->setParameter(cut + 1, 1.0);
                rig.fx->setParameter(cut + 2, 1.0);
                rig.fx->setParameter(kFx1Id, effect / 18.0);
                std::vector<float> left = whiteNoise(8000, 51);
                std::vector<float> right = whiteNoise(8000, 52);
                rig.run(left, right);
                float peak = 0.0f;
                for (size_t i = 0; i < left.size(); ++i)
                {
                    ASSERT_TRUE(std::isfinite(left[i]) && std::isfinite(right[i]))
                        << effect << " " << rate << " " << block;
                    peak = std::max({peak, std::fabs(left[i]), std::fabs(right[i])});
                }
                EXPECT_LE(peak, 4.0f) << effect << " " << rate << " " << block;
                // A tail RMS above 0.01 rules out an output that stays bounded only because the
                // filter has gone silent.
                EXPECT_GT(rmsFrom(left, 4000), 0.01) << effect << " " << rate << " " << block;
            }
}

TEST(FilterSweep, ExtremeParameterValuesStaySane)
{
    // Each value, infinities and NaN included, goes to all three of the filter's parameters at
    // once.
    const double extremes[] = {-1e9, -1.0, 2.0, 1e9, std::numeric_limits<double>::infinity(),
                               std::numeric_limits<double>::quiet_NaN()};
    for (int effect : kFilterEffects)
        for (double v : extremes)
        {
            EngineRig rig(48000.0, 256);
            const int cut = cutoffId(effect);
            for (int id = cut; id < cut + 3; ++id)
                rig.fx->setParameter(id, v);
            rig.fx->setParameter(kFx1Id, effect / 18.0);
            std::vector<float> left = whiteNoise(8192, 61);
            std::vector<float> right = whiteNoise(8192, 62);
            rig.run(left, right);
            for (size_t i = 0; i < left.size(); ++i)
            {
                ASSERT_TRUE(std::isfinite(left[i]) && std::isfinite(right[i])) << effect << " " << v;
                ASSERT_LE(std::fabs(left[i]), 4.0f) << effect << " " << v;
            }
        }
}

// Also with the ladders' settings worked out on the baseline vectors instead of the
// processor's widest.
TEST(FilterSweep, BlockSizeDoesNotChangeTheOutput)
{
    constexpr int kRuns = 3;
    // Blocks of 61 do not divide 16384: 268 full blocks leave a final one of 36. The 8192 run
    // takes two blocks.
    const int blocks[kRuns] = {1, 8192, 61};
    const bool baseline[kRuns] = {false, false, true};
    LadderFilterEffect lp[kRuns] = {{LadderFilter::FilterMode::kLp24, 1.5f},
                                    {LadderFilter::FilterMode::kLp24, 1.5f},
                                    {LadderFilter::FilterMode::kLp24, 1.5f}};
    LadderFilterEffect bp[kRuns] = {{LadderFilter::FilterMode::kBp24, 2.0f},
                                    {LadderFilter::FilterMode::kBp24, 2.0f},
                                    {LadderFilter::FilterMode::kBp24, 2.0f}};
    HighpassFilterEffect hp[kRuns];
    // Indexed as [effect][run]. Each run feeds identical noise from seeds 71 and 72.
    std::vector<float> outputs[3][kRuns];
    for (int b = 0; b < kRuns; ++b)
    {
        if (baseline[b])
        {
            lp[b].useBaselineVectors();
            bp[b].useBaselineVectors();
        }
        for (int effect = 0; effect < 3; ++effect)
        {
            std::vector<float> left = whiteNoise(16384, 71, 0.5f);
            std::vector<float> right = whiteNoise(16384, 72, 0.5f);
            for (size_t done = 0; done < left.size(); done += static_cast<size_t>(blocks[b]))
            {
                float* buffers[2] = {left.data() + done, right.data() + done};
                // This clamps the last block to the samples that remain.
                const int n = std::min(blocks[b], static_cast<int>(left.size() - done));
                if (effect == 0)
                    lp[b].process(buffers, n, 2, 0.4f, 0.7f, 0.5f);
                else if (effect == 1)
                    hp[b].process(buffers, n, 2, 0.4f, 0.7f, 0.5f);
                else
                    bp[b].process(buffers, n, 2, 0.4f, 0.7f, 0.5f);
            }
            // The right channel is appended to the left, so one comparison covers both channels.
            left.insert(left.end(), right.begin(), right.end());
            outputs[effect][b] = left;
        }
    }
    // Every run must match the single-sample run bit for bit, including the run that uses the
    // baseline vectors.
    for (int effect = 0; effect < 3; ++effect)
        for (int b = 1; b < kRuns; ++b)
            EXPECT_EQ(outputs[effect][0], outputs[effect][b]) << effect << " " << b;
}

} // namespace
