#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "effects/circuit_fuzz.h"
#include "effects/dsp/half_band.h"
#include "effects/overdrive.h"
#include "effects/rage_clip.h"
#include "tests/support/sine_analysis.h"

namespace
{

constexpr size_t kFft = 65536;
constexpr size_t kSettle = 32768;

// One channel of a drive distortion at one setting: prepared for a rate and an
// oversampling factor (0 = the host-rate path), then run over a whole buffer.
using Render = std::function<void(std::vector<float>&, double rate, int factor)>;

struct Distortion
{
    std::string name;
    Render render;
};

Distortion overdrive(float drive)
{
    return {"OVERDRIVE drive " + std::to_string(drive), [drive](std::vector<float>& x, double, int factor) {
                auto od = std::make_unique<Overdrive>();
                od->setDrive(drive);
                od->setDryWet(1.0f);
                od->setOversampling(factor);
                factor == 0 ? od->process(x.data(), static_cast<int>(x.size()))
                            : od->processOversampled(x.data(), static_cast<int>(x.size()));
            }};
}

Distortion rageclip(float drive)
{
    return {"RAGECLIP drive " + std::to_string(drive), [drive](std::vector<float>& x, double rate, int factor) {
                auto clip = std::make_unique<RageClipChannel>();
                clip->resume(rate);
                clip->setControls(drive, 0.5f);
                clip->setOversampling(factor);
                factor == 0 ? clip->process(x.data(), static_cast<int>(x.size()))
                            : clip->processOversampled(x.data(), static_cast<int>(x.size()));
            }};
}

Distortion distofuzz(float drive)
{
    return {"DISTOFUZZ drive " + std::to_string(drive), [drive](std::vector<float>& x, double, int factor) {
                auto fuzz = std::make_unique<Fuzz>();
                fuzz->init();
                fuzz->setDrive(drive);
                fuzz->setGainValue(0.9f * 0.8f + 0.1f);
                fuzz->setOversampling(factor);
                factor == 0 ? fuzz->process(x.data(), static_cast<int>(x.size()))
                            : fuzz->processOversampled(x.data(), static_cast<int>(x.size()));
            }};
}

// A -6 dBFS sine on bin `bin` of a kFft-point transform at `rate`, after kSettle frames
// to settle, through the distortion; the spectrum of the last kFft frames.
std::vector<double> spectrumOf(const Distortion& d, double rate, int factor, double bin, double amplitude = 0.5)
{
    std::vector<float> x(kSettle + kFft);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = static_cast<float>(amplitude * std::sin(2.0 * M_PI * bin * static_cast<double>(i) / kFft));
    d.render(x, rate, factor);
    return Spectrum::powerSpectrum(x.data() + kSettle, kFft);
}

} // namespace

// The strongest alias of a bin-centred sine at 48 kHz, 20 Hz .. 20 kHz; at the highest
// note only what falls below the note counts, as nothing masks it there.
TEST(OversampledDistortions, AliasesStayBelowTheirLimits)
{
    struct Case
    {
        Distortion distortion;
        double limitDbc[3]; // 996.8 Hz, 4809.8 Hz, 9700.2 Hz below the note
    };
    const Case cases[] = {
        // DISTOFUZZ's cathode feedback reads the table at the host rate, so that its
        // response stays the host-rate path's; the little it folds into that loop leaves
        // the 4.8 kHz note at -54.2 dBc.
        {distofuzz(0.5f), {-78, -54, -42}}, {distofuzz(1.0f), {-57, -33, -24}},
        {rageclip(0.1f), {-80, -53, -55}},  {rageclip(1.0f), {-67, -30, -24}},
        {overdrive(0.5f), {-95, -57, -42}}, {overdrive(1.0f), {-85, -48, -35}},
    };
    const double bins[3] = {1361, 6567, 13244};
    for (const Case& c : cases)
        for (int k = 0; k < 3; ++k)
        {
            SCOPED_TRACE(c.distortion.name + " at " + std::to_string(bins[k] * 48000.0 / kFft) + " Hz");
            const auto power = spectrumOf(c.distortion, 48000.0, HalfBand::factorForRate(48000.0), bins[k]);
            const auto report = Spectrum::aliasReport(power, kFft, 48000.0, bins[k], 20.0, 20000.0);
            EXPECT_LE(k == 2 ? report.strongestBelowDbc : report.strongestDbc, c.limitDbc[k]);
        }
}

// Oversampled, the curves make the harmonics they make at four times the rate: the
// harmonics 2..9 of a 996.8 Hz note at 48 kHz against the host-rate path at 192 kHz.
// The DISTOFUZZ's filters are defined per sample whatever the rate, so at 192 kHz it
// would be another sound: it is held against its own host-rate path at a low note, whose
// harmonics barely fold (200 Hz).
TEST(OversampledDistortions, HarmonicsMatchTheRenderAtFourTimesTheRate)
{
    struct Case
    {
        Distortion distortion;
        double referenceRate;
        double bin; // at 48 kHz
    };
    const Case cases[] = {
        {overdrive(0.5f), 192000, 1361}, {overdrive(1.0f), 192000, 1361}, {rageclip(0.1f), 192000, 1361},
        {rageclip(1.0f), 192000, 1361},  {distofuzz(0.5f), 48000, 273},   {distofuzz(1.0f), 48000, 273},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.distortion.name);
        const auto high = Spectrum::aliasReport(spectrumOf(c.distortion, 48000.0, 4, c.bin), kFft, 48000.0, c.bin, 20.0,
                                                20000.0);
        // The same frequency at the reference rate.
        const double referenceBin = c.bin * 48000.0 / c.referenceRate;
        const size_t scale = static_cast<size_t>(c.referenceRate / 48000.0);
        std::vector<float> x((kSettle + kFft) * scale);
        for (size_t i = 0; i < x.size(); ++i)
            x[i] = static_cast<float>(0.5 * std::sin(2.0 * M_PI * referenceBin * static_cast<double>(i) / kFft));
        c.distortion.render(x, c.referenceRate, 0);
        const auto referencePower = Spectrum::powerSpectrum(x.data() + x.size() - kFft * scale, kFft * scale);
        const auto reference = Spectrum::aliasReport(referencePower, kFft * scale, c.referenceRate,
                                                     c.bin * static_cast<double>(scale) * 48000.0 / c.referenceRate,
                                                     20.0, 20000.0);
        for (int h = 2; h <= 9; ++h)
        {
            if (reference.harmonicDbc[h] > -90.0)
            {
                EXPECT_NEAR(high.harmonicDbc[h], reference.harmonicDbc[h], 0.5) << "harmonic " << h;
            }
        }
    }
}

// At a level where the curves barely bend, the oversampled path has the host-rate path's
// response to 18 kHz at 44.1 kHz.
TEST(OversampledDistortions, ResponseMatchesTheHostRatePath)
{
    for (const Distortion& d : {overdrive(0.5f), rageclip(0.1f), distofuzz(0.5f)})
        for (double bin : {24.0, 1361.0, 6567.0, 13244.0, 26750.0}) // to 18 kHz at 44.1 kHz
        {
            SCOPED_TRACE(d.name + " at bin " + std::to_string(bin));
            const double amplitude = 1e-4;
            const double standard = Spectrum::lineAt(spectrumOf(d, 44100.0, 0, bin, amplitude), bin);
            const double high = Spectrum::lineAt(spectrumOf(d, 44100.0, 4, bin, amplitude), bin);
            EXPECT_NEAR(Spectrum::decibels(high / standard), 0.0, 0.1);
        }
}
