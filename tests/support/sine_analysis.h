#pragma once

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstddef>
#include <vector>

// Spectral measurements for sound tests: aliasing of a bin-centred sine, splatter around
// a switch. Power spectra use a seven-term Blackman-Harris window, whose side lobes
// (-180 dB) sit far below every level these tests judge; its main lobe spans +-7 bins.
namespace Spectrum
{

// In-place radix-2 transform; the size must be a power of two.
inline void fft(std::vector<std::complex<double>>& x)
{
    const size_t n = x.size();
    for (size_t i = 1, j = 0; i < n; ++i)
    {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(x[i], x[j]);
    }
    for (size_t len = 2; len <= n; len <<= 1)
    {
        const std::complex<double> step = std::polar(1.0, -2.0 * M_PI / static_cast<double>(len));
        for (size_t i = 0; i < n; i += len)
        {
            std::complex<double> w = 1.0;
            for (size_t k = 0; k < len / 2; ++k, w *= step)
            {
                const std::complex<double> a = x[i + k];
                const std::complex<double> b = x[i + k + len / 2] * w;
                x[i + k] = a + b;
                x[i + k + len / 2] = a - b;
            }
        }
    }
}

// Power per bin (0 .. size/2) of the windowed samples, whose count must be a power of two.
inline std::vector<double> powerSpectrum(const float* samples, size_t count)
{
    std::vector<std::complex<double>> x(count);
    for (size_t i = 0; i < count; ++i)
    {
        const double t = 2.0 * M_PI * static_cast<double>(i) / static_cast<double>(count);
        static constexpr double a[7] = {0.27105140069342, -0.43329793923448, 0.21812299954311, -0.06592544638803,
                                        0.01081174209837, -0.00077658482522, 0.00001388721735};
        double w = 0.0;
        for (int k = 0; k < 7; ++k)
            w += a[k] * std::cos(k * t);
        x[i] = samples[i] * w;
    }
    fft(x);
    std::vector<double> power(count / 2 + 1);
    for (size_t k = 0; k < power.size(); ++k)
        power[k] = std::norm(x[k]);
    return power;
}

inline double decibels(double powerRatio)
{
    return 10.0 * std::log10(std::max(powerRatio, 1e-30));
}

// Power summed over the bins within +-halfWidth of bin k.
inline double lineAt(const std::vector<double>& power, double k, int halfWidth = 8)
{
    const long centre = std::lround(k);
    double sum = 0.0;
    for (long b = centre - halfWidth; b <= centre + halfWidth; ++b)
        if (b >= 0 && b < static_cast<long>(power.size()))
            sum += power[static_cast<size_t>(b)];
    return sum;
}

struct AliasReport
{
    double strongestDbc = -300.0;  // strongest line that is no harmonic, in dB below the fundamental
    double strongestBelowDbc = -300.0; // the same, only below the fundamental
    double harmonicDbc[10] = {};   // harmonics 2..9 (index = order), dB below the fundamental
};

// A sine at bin `fundamentalBin` went through a nonlinearity: everything between minHz and
// maxHz that is neither the fundamental, a harmonic below the rate's Nyquist, nor DC is
// aliasing. Lines are measured as the sum of the window's main lobe.
inline AliasReport aliasReport(const std::vector<double>& power, size_t fftSize, double rate, double fundamentalBin,
                               double minHz, double maxHz)
{
    AliasReport report;
    const double fundamental = lineAt(power, fundamentalBin);
    const double binHz = rate / static_cast<double>(fftSize);
    std::vector<bool> excluded(power.size(), false);
    auto exclude = [&](double bin) {
        for (long b = std::lround(bin) - 9; b <= std::lround(bin) + 9; ++b)
            if (b >= 0 && b < static_cast<long>(excluded.size()))
                excluded[static_cast<size_t>(b)] = true;
    };
    exclude(0.0);
    for (int h = 1; fundamentalBin * h < static_cast<double>(power.size()); ++h)
    {
        exclude(fundamentalBin * h);
        if (h >= 2 && h <= 9)
            report.harmonicDbc[h] = decibels(lineAt(power, fundamentalBin * h) / fundamental);
    }
    for (size_t b = 9; b + 9 < power.size(); ++b)
    {
        const double hz = static_cast<double>(b) * binHz;
        if (excluded[b] || hz < minHz || hz > maxHz)
            continue;
        // Only peaks count, summed over their main lobe as the fundamental is, but never
        // over the lobes of the fundamental or a harmonic next to them.
        if (power[b] < power[b - 1] || power[b] < power[b + 1])
            continue;
        double line = 0.0;
        for (size_t k = b - 8; k <= b + 8; ++k)
            line += excluded[k] ? 0.0 : power[k];
        const double level = decibels(line / fundamental);
        report.strongestDbc = std::max(report.strongestDbc, level);
        if (static_cast<double>(b) < fundamentalBin)
            report.strongestBelowDbc = std::max(report.strongestBelowDbc, level);
    }
    return report;
}

// Share of the power above `hz`, in dB of the whole.
inline double shareAboveDb(const std::vector<double>& power, size_t fftSize, double rate, double hz)
{
    double total = 0.0;
    double above = 0.0;
    for (size_t k = 0; k < power.size(); ++k)
    {
        total += power[k];
        if (static_cast<double>(k) * rate / static_cast<double>(fftSize) > hz)
            above += power[k];
    }
    return decibels(above / std::max(total, 1e-30));
}

// The largest difference between neighbouring samples.
inline float largestStep(const float* samples, size_t count)
{
    float step = 0.0f;
    for (size_t i = 1; i < count; ++i)
        step = std::max(step, std::abs(samples[i] - samples[i - 1]));
    return step;
}

} // namespace Spectrum
