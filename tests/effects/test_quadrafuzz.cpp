/*
 * Checks the four-band fuzz and the biquad it is built on. The Biquad cases compare the
 * closed-form response from magnitudeDb with cookbook expectations, and with a sine actually run
 * through process. The Quadrafuzz cases pin down several things: the 64-tap resampling kernels,
 * the waveshaper curve, and DC and linear behaviour. They also rebuild the whole signal path by
 * hand from the exposed kernels and band coefficients. Further cases check that the result does
 * not depend on block length or buffer placement, and cover stereo pairing, the baseline vector
 * path, parameters, bypass and the engine's routing of band drives.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <vector>

#include "effects/dsp/biquad.h"
#include "effects/quadrafuzz.h"
#include "engine/tessaro_fx.h"

#include "effect_test_support.h"
#include "tests/support/tessaro_fx_test_access.h"

namespace
{

constexpr double kPi = 3.14159265358979323846;

double magnitudeDb(const Biquad& f, double frequency, double rate)
{
    const std::complex<double> z1 = std::polar(1.0, -2.0 * kPi * frequency / rate);
    const std::complex<double> z2 = z1 * z1;
    const auto h = (f.b0 + f.b1 * z1 + f.b2 * z2) / (1.0 + f.a1 * z1 + f.a2 * z2);
    return 20.0 * std::log10(std::abs(h));
}

using effect_test::noise;

// Walks the ids from kLowDrive to kHighDrive, so it relies on the four band drives having
// consecutive ids in that order.
void setAllDrives(Quadrafuzz& q, float drive)
{
    for (unsigned p = Quadrafuzz::kLowDrive; p <= Quadrafuzz::kHighDrive; ++p)
        q.setParameterValue(p, drive);
}

} // namespace

TEST(Biquad, CookbookResponses)
{
    // Eight times 44100, so every corner sits far below Nyquist and the digital responses stay
    // close to their analog shapes, which the tight tolerances depend on.
    const double rate = 352800.0;
    const double nyquist = rate / 2.0;
    // The corner cases expect 20·log10(q), which is +0.7071 dB, from the low- and high-pass
    // setters. The band-pass case at twice its centre uses 0.7071 as Q: f/f0 − f0/f = 2 − 0.5 =
    // 1.5, giving 1/√(1 + 1.0607²) ≈ −3.27 dB.
    const double q = std::pow(10.0, 0.7071067811865476 / 20.0);
    enum Kind { kLow, kHigh, kBand };
    const struct
    {
        Kind kind;
        double corner, probe, expectedDb, tolerance;
    } cases[] = {
        {kLow, 147.0, 147.0, 20.0 * std::log10(q), 1e-6}, // gain Q at the corner
        {kLow, 147.0, 0.01, 0.0, 1e-6},
        {kLow, 147.0, 1470.0, -40.0, 0.3}, // 12 dB per octave
        {kHigh, 4980.0, 4980.0, 20.0 * std::log10(q), 1e-6},
        {kHigh, 4980.0, 150000.0, 0.0, 0.01},
        {kHigh, 4980.0, 498.0, -40.0, 0.3},
        {kBand, 587.0, 587.0, 0.0, 1e-6}, // constant 0 dB peak
        {kBand, 2490.0, 2490.0, 0.0, 1e-6},
        {kBand, 2490.0, 2490.0 * 2.0, -20.0 * std::log10(std::sqrt(1.0 + std::pow(0.7071067811865476 * 1.5, 2.0))), 0.05},
    };
    for (const auto& c : cases)
    {
        Biquad f;
        // Corners are passed as a fraction of Nyquist, e.g. 147 Hz becomes 147/176400. A decade
        // past a 12 dB-per-octave corner lands near −40 dB, hence the looser 0.3 dB tolerance on
        // those cases.
        if (c.kind == kLow)
            f.setLowpassParams(c.corner / nyquist, 0.7071067811865476);
        else if (c.kind == kHigh)
            f.setHighpassParams(c.corner / nyquist, 0.7071067811865476);
        else
            f.setBandpassParams(c.corner / nyquist, 0.7071067811865476);
        EXPECT_NEAR(magnitudeDb(f, c.probe, rate), c.expectedDb, c.tolerance) << c.kind << " " << c.corner << " " << c.probe;
    }
}

TEST(Biquad, ProcessFollowsItsCoefficients)
{
    // A 1 kHz sine through a 2 kHz low-pass at 48 kHz settles to the analytic gain.
    Biquad f;
    f.setLowpassParams(2000.0 / 24000.0, 6.0);
    std::vector<float> x(48000);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = static_cast<float>(0.5 * std::sin(2.0 * kPi * 1000.0 * i / 48000.0));
    // In place over 48000 samples; only the second half is measured, so the start-up transient has
    // died away.
    f.process(x.data(), x.data(), static_cast<int>(x.size()));
    std::complex<double> sum = 0.0;
    // Correlates the second half with a 1 kHz phasor. The 24000 samples hold exactly 500 periods,
    // so the sine's negative-frequency image cancels and 2·|sum|/24000 is the settled amplitude.
    for (size_t i = 24000; i < x.size(); ++i)
        sum += static_cast<double>(x[i]) * std::polar(1.0, -2.0 * kPi * 1000.0 * i / 48000.0);
    const double amplitude = 2.0 * std::abs(sum) / 24000.0;
    // Measured gain relative to the 0.5 input amplitude must match the closed-form gain to a
    // thousandth of a decibel.
    EXPECT_NEAR(20.0 * std::log10(amplitude / 0.5), magnitudeDb(f, 1000.0, 48000.0), 1e-3);
}

TEST(Quadrafuzz, KaiserKernels)
{
    // Reference window from the exact Bessel function; the polynomial approximation
    // is good to a few parts in 1e7.
    Quadrafuzz q;
    double c[64];
    double sum = 0.0;
    for (int i = 0; i < 64; ++i)
    {
        // Sinc zeros fall every 16 taps either side of tap 32, putting the ideal cutoff at 1/32 of
        // the rate the kernel runs at.
        const double phi = (i - 32) * kPi / 16.0;
        const double sinc = i == 32 ? 1.0 : std::sin(phi) / phi;
        // r runs from −1 at tap 0 to +1 at tap 63, so the Kaiser window with β 6.4 is 1 at the
        // middle and 1/I0(6.4) at both ends.
        const double r = (2.0 * (i - 31.5)) / 63.0;
        c[i] = sinc * std::cyl_bessel_i(0.0, 6.4 * std::sqrt(1.0 - r * r)) / std::cyl_bessel_i(0.0, 6.4);
        sum += c[i];
    }
    double upSum = 0.0, downSum = 0.0;
    for (int i = 0; i < 64; ++i)
    {
        // Dividing by the tap sum gives the down kernel unity DC gain. The up kernel is eight
        // times larger because each oversampled phase sums only every eighth tap, as the
        // direct-formula test shows.
        EXPECT_NEAR(q.downKernel()[i], c[i] / sum, 2e-7) << i;
        EXPECT_NEAR(q.upKernel()[i], 8.0 * c[i] / sum, 2e-6) << i;
        upSum += q.upKernel()[i];
        downSum += q.downKernel()[i];
    }
    EXPECT_NEAR(downSum, 1.0, 1e-6);
    EXPECT_NEAR(upSum, 8.0, 1e-5);
    // Defaults: oversampling factor 8 and high-mid drive 0.4.
    EXPECT_EQ(q.oversamplingFactor(), 8);
    EXPECT_EQ(q.getParameterValue(Quadrafuzz::kHighMidDrive), 0.4f);
}

TEST(Quadrafuzz, Waveshaper)
{
    // The drive-1 rows follow x·153·C/(150·|x| + π) and the drive-0 rows x·3·C/π, with C the
    // constant in the table. At drive 0 and x = 0.5 that is about 0.1667, a third of the input.
    // With drive the curve flattens towards ±153·C/150 ≈ ±0.356 (the x = 1000 row), and x = −0.9
    // already gives about −0.348.
    const struct
    {
        float x, drive;
        double expected, tolerance;
    } cases[] = {
        {0.5f, 0.0f, 0.5 / 3.0, 1e-3}, // about a third at drive 0
        {-0.25f, 0.0f, -0.25 * 3.0 * 0.3490658654106988 / kPi, 1e-7},
        {1.0f, 1.0f, 153.0 * 0.3490658654106988 / (150.0 + kPi), 1e-6},
        {0.5f, 1.0f, 0.5 * 153.0 * 0.3490658654106988 / (75.0 + kPi), 1e-6},
        {-0.9f, 1.0f, -0.349, 0.01}, // near-square at drive 1
        {1000.0f, 1.0f, 0.349 * 153.0 / 150.0, 1e-3},
        {0.0f, 1.0f, 0.0, 0.0},
    };
    // Zero must map to exactly zero: its tolerance is 0.
    for (const auto& c : cases)
        EXPECT_NEAR(Quadrafuzz::distort(c.x, c.drive), c.expected, c.tolerance) << c.x << " " << c.drive;
}

TEST(Quadrafuzz, DcPassesOnlyTheLowBand)
{
    // Drive 0 keeps the path linear: DC comes out as a third of itself through the low
    // band plus the 1 % dry path. With drive the low band's curve shapes it.
    const struct
    {
        float dc, lowDrive;
    } cases[] = {{0.5f, 0.0f}, {-0.2f, 0.0f}, {0.5f, 0.6f}, {0.8f, 1.0f}};
    for (const auto& c : cases)
    {
        Quadrafuzz q;
        // The upper bands run at full drive, which would magnify any DC they let through; the
        // expected value leaves them out entirely.
        setAllDrives(q, 1.0f);
        q.setParameterValue(Quadrafuzz::kLowDrive, c.lowDrive);
        // A second of constant input lets every filter settle before the last sample is checked.
        std::vector<float> x(44100, c.dc);
        q.process(x.data(), x.data(), static_cast<unsigned>(x.size()));
        // E.g. DC 0.5 at drive 0: 0.5/3 + 0.005 ≈ 0.1717.
        const double expected = Quadrafuzz::distort(c.dc, c.lowDrive) + 0.01 * c.dc;
        // Relative tolerance of 0.2 % of the expected level.
        EXPECT_NEAR(x.back(), expected, 2e-3 * std::fabs(expected)) << c.dc << " " << c.lowDrive;
    }
}

TEST(Quadrafuzz, DriveZeroIsLinear)
{
    // Three fresh instances with equal state, so superposition can be checked sample by sample.
    Quadrafuzz a, b, sum;
    for (auto* q : {&a, &b, &sum})
        setAllDrives(*q, 0.0f);
    auto x = noise(4096, 1, 0.5f);
    auto y = noise(4096, 2, 0.5f);
    std::vector<float> s(4096);
    for (int i = 0; i < 4096; ++i)
        s[i] = x[i] + y[i];
    a.process(x.data(), x.data(), 4096);
    b.process(y.data(), y.data(), 4096);
    sum.process(s.data(), s.data(), 4096);
    double energy = 0.0;
    for (int i = 0; i < 4096; ++i)
    {
        // Output of the summed input must equal the sum of the separate outputs up to float
        // rounding.
        ASSERT_NEAR(s[i], x[i] + y[i], 1e-5) << i;
        energy += s[i] * s[i];
    }
    // Guards against a silent output, which would pass the linearity check trivially.
    EXPECT_GT(energy, 1.0);
}

TEST(Quadrafuzz, NearSquareAtFullDrive)
{
    // A low tone at full low-band drive: the low band becomes a square of about 0.35;
    // the undriven bands add a third of their small share of the tone.
    Quadrafuzz q;
    setAllDrives(q, 0.0f);
    q.setParameterValue(Quadrafuzz::kLowDrive, 1.0f);
    std::vector<float> x(44100);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = static_cast<float>(0.9 * std::sin(2.0 * kPi * 55.0 * i / 44100.0));
    q.process(x.data(), x.data(), static_cast<unsigned>(x.size()));
    int flat = 0;
    float p = 0.0f;
    // Only the second half, after the filters and the 55 Hz tone have settled.
    for (size_t i = 22050; i < x.size(); ++i)
    {
        p = std::max(p, std::fabs(x[i]));
        // Counts samples above 0.28, i.e. on the flat top of the near-square wave.
        flat += std::fabs(x[i]) > 0.28f;
    }
    EXPECT_NEAR(p, 0.38f, 0.05f);
    // At least three quarters of the settled samples must sit on the flat tops.
    EXPECT_GT(flat, 22050 * 0.75);
}

TEST(Quadrafuzz, BlockLengthDoesNotChangeTheResult)
{
    const auto input = noise(5000, 3);
    std::vector<float> reference;
    // Sizes straddle 64 and include 1 and the whole length; the first run becomes the reference.
    for (unsigned block : {64u, 1u, 7u, 63u, 65u, 512u, 5000u})
    {
        Quadrafuzz q;
        std::vector<float> x = input, out(input.size());
        for (unsigned done = 0; done < x.size(); done += block)
        {
            // The last block is shorter whenever the size does not divide 5000.
            const unsigned n = std::min<unsigned>(block, static_cast<unsigned>(x.size()) - done);
            q.process(x.data() + done, out.data() + done, n); // out of place
        }
        if (reference.empty())
            reference = out;
        else
            ASSERT_EQ(out, reference) << block;
    }
    Quadrafuzz inPlace;
    std::vector<float> x = input;
    // In-place processing in one call must also give the same bits.
    inPlace.process(x.data(), x.data(), static_cast<unsigned>(x.size()));
    EXPECT_EQ(x, reference);
}

TEST(Quadrafuzz, MatchesTheDirectFormulae)
{
    // Oversampled sample k of input n is sum_j x[n - j] up[k + 8j]; each band is a
    // cookbook biquad and its waveshaper; output n is sum_m s[8n - m] down[m] plus 1 % dry.
    Quadrafuzz q;
    q.setParameterValue(Quadrafuzz::kHighDrive, 0.9f);
    const auto input = noise(700, 6, 0.7f);
    std::vector<float> out(input.size());
    // One sample is enough to design q's band filters, whose coefficients are read below. The
    // output of this call is overwritten by fresh.
    q.process(input.data(), out.data(), 1); // designs the filters
    Quadrafuzz fresh;
    fresh.setParameterValue(Quadrafuzz::kHighDrive, 0.9f);
    fresh.process(input.data(), out.data(), static_cast<unsigned>(input.size()));

    const auto& f = q.bandFilters();
    Biquad bands[4];
    for (int b = 0; b < 4; ++b)
    {
        // Copies each band's coefficients into a standalone Biquad, whose state starts at zero
        // like fresh's.
        bands[b].b0 = f.b0[b];
        bands[b].b1 = f.b1[b];
        bands[b].b2 = f.b2[b];
        bands[b].a1 = f.a1[b];
        bands[b].a2 = f.a2[b];
    }
    // The default band drives, with the high band set to 0.9 as above.
    const float drives[4] = {0.6f, 0.6f, 0.4f, 0.9f};
    std::vector<float> summed;
    for (size_t n = 0; n < input.size(); ++n)
        for (int k = 0; k < 8; ++k)
        {
            float os = 0.0f;
            // j ≤ n treats samples before the start as zero. Phase k uses taps k, k+8, …, k+56 of
            // the up kernel.
            for (int j = 0; j < 8 && j <= static_cast<int>(n); ++j)
                os += input[n - j] * q.upKernel()[k + 8 * j];
            float s = 0.0f;
            for (int b = 0; b < 4; ++b)
                s += Quadrafuzz::distort(bands[b].processSample(os), drives[b]);
            summed.push_back(s);
        }
    for (size_t n = 0; n < input.size(); ++n)
    {
        double decimated = 0.0;
        // Decimation keeps every eighth oversampled sample; m ≤ 8n again treats earlier samples as
        // zero.
        for (int m = 0; m < 64 && m <= static_cast<int>(8 * n); ++m)
            decimated += static_cast<double>(summed[8 * n - m]) * q.downKernel()[m];
        // 2e-6 allows for the model's different accumulation order and precision.
        ASSERT_NEAR(out[n], decimated + 0.01 * input[n], 2e-6) << n;
    }
}

TEST(Quadrafuzz, PairEqualsTwoSingleChannels)
{
    const auto a = noise(3000, 7), b = noise(3000, 8, 0.3f);
    Quadrafuzz l1, r1, l2, r2;
    // Only the right-hand instances get extra drive, so pairing must keep each instance's own
    // parameters.
    r1.setParameterValue(Quadrafuzz::kLowMidDrive, 1.0f);
    r2.setParameterValue(Quadrafuzz::kLowMidDrive, 1.0f);
    std::vector<float> la = a, ra = b, lb = a, rb = b;
    for (unsigned done = 0; done < 3000; done += 500)
    {
        Quadrafuzz::processPair(l1, r1, la.data() + done, ra.data() + done, 500);
        l2.process(lb.data() + done, lb.data() + done, 500);
        r2.process(rb.data() + done, rb.data() + done, 500);
    }
    EXPECT_EQ(la, lb);
    EXPECT_EQ(ra, rb);
    // Makes sure processing changed the signal, so the equalities are not trivial.
    EXPECT_NE(la, a);
}

TEST(Quadrafuzz, BaselineVectorsGiveTheSameBits)
{
    // Levels 2.0 and 0.05 exercise the shaper far into and far below its knee.
    const auto a = noise(3000, 9, 2.0f), b = noise(3000, 10, 0.05f);
    Quadrafuzz l1, r1, l2, r2, m1, m2;
    // Only the second pair and the second single instance use the baseline encodings.
    for (Quadrafuzz* q : {&l2, &r2, &m2})
        q->useBaselineVectors();
    for (Quadrafuzz* q : {&r1, &r2})
        q->setParameterValue(Quadrafuzz::kHighMidDrive, 1.0f);
    std::vector<float> la = a, ra = b, ma = a, lb = a, rb = b, mb = a;
    for (unsigned done = 0; done < 3000; done += 300)
    {
        Quadrafuzz::processPair(l1, r1, la.data() + done, ra.data() + done, 300);
        Quadrafuzz::processPair(l2, r2, lb.data() + done, rb.data() + done, 300);
        // The single-channel path is compared across encodings as well.
        m1.process(ma.data() + done, ma.data() + done, 300);
        m2.process(mb.data() + done, mb.data() + done, 300);
    }
    EXPECT_EQ(la, lb);
    EXPECT_EQ(ra, rb);
    EXPECT_EQ(ma, mb);
}

TEST(Quadrafuzz, ParametersAndBypass)
{
    Quadrafuzz q;
    // A bypass value above one half leaves the buffer untouched.
    q.setParameterValue(Quadrafuzz::kBypass, 0.51f);
    auto x = noise(300, 4);
    const auto in = x;
    q.process(x.data(), x.data(), 300);
    EXPECT_EQ(x, in);
    // An unknown id is ignored and reads back as 0.
    q.setParameterValue(99, 1.0f);
    EXPECT_EQ(q.getParameterValue(99), 0.0f);
    // 0.4 selects factor 2 and 0.9 factor 4; the default gives 8.
    q.setParameterValue(Quadrafuzz::kOversampling, 0.4f);
    EXPECT_EQ(q.oversamplingFactor(), 2);
    q.setParameterValue(Quadrafuzz::kOversampling, 0.9f);
    EXPECT_EQ(q.oversamplingFactor(), 4);

    // The engine passes each band drive to both channel instances.
    TessaroFX fx;
    const int ids[] = {kFuzzEqLDrive, kFuzzEqLmDrive, kFuzzEqHmDrive, kFuzzEqHDrive};
    for (int b = 0; b < 4; ++b)
    {
        // The double value is cast to float for the comparison below, since the channels store
        // float.
        fx.setParameter(ids[b], 0.1 * (b + 1));
        // Every channel instance of the four-band effect must hold the same drive, at the id
        // offset b from kLowDrive.
        for (const auto& channel : internals(fx).effect<FourBandFuzzFx>().quadrafuzz)
            EXPECT_EQ(channel.getParameterValue(Quadrafuzz::kLowDrive + b), static_cast<float>(0.1 * (b + 1)));
    }
}
