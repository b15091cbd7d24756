/*
 * Tests the half-band oversampler: the factor it picks for each host rate, a flat pass band
 * through up then down, no images left by upsampling, no aliasing left by decimation, and an exact
 * return to zero after silence. Each test calls setFactor first, then feeds one host sample at a
 * time: up fills a frame of `factor` high-rate samples and down turns such a frame back into one
 * sample. Levels are judged as power spectra, each compared with a full-scale sine's line from
 * referencePower.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "effects/dsp/half_band.h"
#include "tests/support/sine_analysis.h"

namespace
{

// The first kSettle output samples are skipped before analysis, so the filters' start-up transient
// stays out of the kFft-point window.
constexpr size_t kFft = 8192;
constexpr size_t kSettle = 2048;

// A sine at `hz` through the oversampler's way up then down, at the host rate.
std::vector<float> roundTrip(int factor, double rate, double hz)
{
    HalfBand::Oversampler os;
    os.setFactor(factor);
    std::vector<float> out(kSettle + kFft);
    // Sized for the largest factor, so the same frame serves 1x, 2x and 4x.
    double high[HalfBand::Oversampler::kMaxFactor];
    for (size_t i = 0; i < out.size(); ++i)
    {
        os.up(std::sin(2.0 * M_PI * hz * static_cast<double>(i) / rate), high);
        out[i] = static_cast<float>(os.down(high));
    }
    return out;
}

// Power of a full-scale sine through the same window: what the lines are measured against.
double referencePower(double bin)
{
    std::vector<float> sine(kFft);
    for (size_t i = 0; i < kFft; ++i)
        sine[i] = static_cast<float>(std::sin(2.0 * M_PI * bin * static_cast<double>(i) / kFft));
    return Spectrum::lineAt(Spectrum::powerSpectrum(sine.data(), kFft), bin);
}

} // namespace

TEST(HalfBand, FactorFollowsTheRate)
{
    const struct
    {
        double rate;
        int factor;
    } cases[] = {{44100, 4}, {48000, 4}, {88200, 2}, {96000, 2}, {176400, 1}, {192000, 1}};
    for (const auto& c : cases)
        EXPECT_EQ(HalfBand::factorForRate(c.rate), c.factor) << c.rate;
}

TEST(HalfBand, PassBandComesBackWithinAHundredthOfADecibel)
{
    for (int factor : {1, 2, 4})
        for (double bin : {24.0, 400.0, 2000.0, 3344.0}) // up to 18 kHz at 44.1 kHz
        {
            SCOPED_TRACE(testing::Message() << factor << "x, bin " << bin);
            // An integer bin makes the sine whole-period in the window, so its power sits on one
            // line: bin 3344 gives 3344 * 44100 / 8192 ≈ 18002 Hz.
            const double hz = bin * 44100.0 / kFft;
            const auto out = roundTrip(factor, 44100.0, hz);
            const auto power = Spectrum::powerSpectrum(out.data() + kSettle, kFft);
            EXPECT_NEAR(Spectrum::decibels(Spectrum::lineAt(power, bin) / referencePower(bin)), 0.0, 0.01);
        }
}

TEST(HalfBand, UpsamplingLeavesNoImageAboveMinus100Db)
{
    for (int factor : {2, 4})
        for (double hostBin : {100.0, 1000.0, 3344.0}) // up to 18 kHz at 44.1 kHz
        {
            SCOPED_TRACE(testing::Message() << factor << "x, bin " << hostBin);
            // The window covers kFft / factor host samples, so at 2x host bin 100 lands in bin 50.
            const double bin = hostBin / factor; // the same frequency at the higher rate
            HalfBand::Oversampler os;
            os.setFactor(factor);
            // n host samples yield n * factor = kFft high-rate samples, which is exactly one
            // analysis window.
            const size_t n = kFft / static_cast<size_t>(factor);
            std::vector<float> high((kSettle + n) * static_cast<size_t>(factor));
            double frame[HalfBand::Oversampler::kMaxFactor];
            for (size_t i = 0; i < kSettle + n; ++i)
            {
                os.up(std::sin(2.0 * M_PI * hostBin * static_cast<double>(i) / kFft), frame);
                for (int k = 0; k < factor; ++k)
                    high[i * static_cast<size_t>(factor) + static_cast<size_t>(k)] = static_cast<float>(frame[k]);
            }
            auto power = Spectrum::powerSpectrum(high.data() + kSettle * static_cast<size_t>(factor), kFft);
            const double line = Spectrum::lineAt(power, bin);
            EXPECT_NEAR(Spectrum::decibels(line / referencePower(bin)), 0.0, 0.01);
            double rest = 0.0;
            for (size_t k = 0; k < power.size(); ++k)
                if (std::abs(static_cast<double>(k) - bin) > 9.0)
                    rest += power[k];
            EXPECT_LT(Spectrum::decibels(rest / line), -100.0);
        }
}

TEST(HalfBand, DecimationStopsWhatWouldFoldBelowTheTransitionBand)
{
    // Frequencies as fractions of the host rate, at the oversampled rate.
    const struct
    {
        int factor;
        double fraction;
    } cases[] = {{2, 0.59}, {2, 0.75}, {2, 0.95}, {4, 0.59}, {4, 0.8}, {4, 1.2}, {4, 1.45}, {4, 1.95}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.factor << "x at " << c.fraction << " of the rate");
        HalfBand::Oversampler os;
        os.setFactor(c.factor);
        std::vector<float> out(kSettle + kFft);
        std::vector<double> frame(static_cast<size_t>(c.factor));
        size_t t = 0;
        for (float& y : out)
        {
            for (double& x : frame)
                x = std::sin(2.0 * M_PI * c.fraction * static_cast<double>(t++) / c.factor);
            y = static_cast<float>(os.down(frame.data()));
        }
        const auto power = Spectrum::powerSpectrum(out.data() + kSettle, kFft);
        double total = 0.0;
        for (double p : power)
            total += p;
        // Sums every line, so any tone that folded down anywhere in the band counts against the
        // limit.
        EXPECT_LT(Spectrum::decibels(total / referencePower(1000.0)), -100.0);
    }
}

TEST(HalfBand, SilenceDecaysToExactZero)
{
    HalfBand::Oversampler os;
    os.setFactor(4);
    double frame[4];
    // The impulse leaves non-zero filter state, which then decays over 200 blocks of 64 silent
    // samples with flushTiny after each.
    os.up(1.0, frame);
    os.down(frame);
    for (int block = 0; block < 200; ++block)
    {
        for (int i = 0; i < 64; ++i)
        {
            os.up(0.0, frame);
            os.down(frame);
        }
        os.flushTiny();
    }
    os.up(0.0, frame);
    // Exact equality: the output must reach true zero, not just a tiny value.
    EXPECT_EQ(os.down(frame), 0.0);
    for (double x : frame)
        EXPECT_EQ(x, 0.0);
}
