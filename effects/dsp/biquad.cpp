/*
 * Fills the biquad's coefficients from the cookbook formulae. Each setter first keeps the
 * frequency and Q inside usable ranges. It then turns the Nyquist-normalised frequency into w0 =
 * πf and hands the unnormalised coefficients to setNormalized. The filter state is left untouched,
 * so a running filter changes response without being reset.
 */
#include "effects/dsp/biquad.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double kPi = 3.14159265358979323846;

// Keeps the corner strictly inside (0, Nyquist): the formulae degenerate at both ends.
double clampFrequency(double frequency)
{
    // The negated comparison also maps NaN to the lower bound.
    if (!(frequency > 1e-9))
        return 1e-9;
    return std::min(frequency, 1.0 - 1e-9);
}

double clampQ(double q)
{
    // A NaN Q fails the comparison and becomes 1e-6.
    return q > 1e-6 ? std::min(q, 1e6) : 1e-6;
}
} // namespace

void Biquad::setNormalized(double nb0, double nb1, double nb2, double na0, double na1, double na2)
{
    // Since w0 lies strictly inside (0, π), alpha is positive, so a0 = 1 + alpha is always above 1
    // and this division cannot be by zero.
    const double inverse = 1.0 / na0;
    b0 = nb0 * inverse;
    b1 = nb1 * inverse;
    b2 = nb2 * inverse;
    a1 = na1 * inverse;
    a2 = na2 * inverse;
}

void Biquad::setLowpassParams(double frequency, double resonanceDb)
{
    const double w0 = kPi * clampFrequency(frequency);
    // As examples, 6 dB gives Q ≈ 1.995 and -3 dB gives Q ≈ 0.708.
    const double q = clampQ(std::pow(10.0, resonanceDb / 20.0));
    const double cosW = std::cos(w0);
    const double alpha = std::sin(w0) / (2.0 * q);
    const double b = 1.0 - cosW;
    setNormalized(0.5 * b, b, 0.5 * b, 1.0 + alpha, -2.0 * cosW, 1.0 - alpha);
}

void Biquad::setHighpassParams(double frequency, double resonanceDb)
{
    const double w0 = kPi * clampFrequency(frequency);
    const double q = clampQ(std::pow(10.0, resonanceDb / 20.0));
    const double cosW = std::cos(w0);
    const double alpha = std::sin(w0) / (2.0 * q);
    const double b = 1.0 + cosW;
    setNormalized(0.5 * b, -b, 0.5 * b, 1.0 + alpha, -2.0 * cosW, 1.0 - alpha);
}

void Biquad::setBandpassParams(double frequency, double q)
{
    const double w0 = kPi * clampFrequency(frequency);
    // Unlike the low- and high-pass setters, this one takes Q directly rather than in dB.
    const double alpha = std::sin(w0) / (2.0 * clampQ(q));
    setNormalized(alpha, 0.0, -alpha, 1.0 + alpha, -2.0 * std::cos(w0), 1.0 - alpha);
}
