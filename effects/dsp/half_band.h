#pragma once

#include <array>
#include <cmath>

// Oversampling by 2 or 4 for the nonlinear stages of the distortions, built from polyphase
// allpass half-band filters (coefficients from tools/design_half_band.py). The filters are
// elliptic, hence minimum phase: no latency to report, a group delay of a few samples at
// the higher rate, and a pass band flat to within 1e-10 dB.
//
// The 2x stage passes up to 0.4167 of the host rate and stops 112 dB from 0.5833 of it on,
// so nothing that folds back below 20 kHz at 48 kHz (18.4 kHz at 44.1 kHz) is left above
// -112 dB; the 4x stage ahead of it needs only to keep its own images and aliases out of
// that stop band and stops 127 dB from 1.417 of the host rate on.
namespace HalfBand
{

// One chain of first-order allpass sections (a + z^-1) / (1 + a z^-1) at the lower rate.
template <int Sections>
struct AllpassChain
{
    std::array<double, Sections> coefficient{};
    std::array<double, Sections> lastIn{};
    std::array<double, Sections> lastOut{};

    double process(double x)
    {
        for (int s = 0; s < Sections; ++s)
        {
            const double y = coefficient[s] * (x - lastOut[s]) + lastIn[s];
            lastIn[s] = x;
            lastOut[s] = y;
            x = y;
        }
        return x;
    }

    void reset()
    {
        lastIn.fill(0.0);
        lastOut.fill(0.0);
    }

    // Below this the sections only decay further; left alone they would reach the
    // denormal range, which costs far more per operation.
    void flushTiny()
    {
        for (int s = 0; s < Sections; ++s)
        {
            if (std::abs(lastIn[s]) < 1e-25)
                lastIn[s] = 0.0;
            if (std::abs(lastOut[s]) < 1e-25)
                lastOut[s] = 0.0;
        }
    }
};

// H(z) = (A0(z^2) + z^-1 A1(z^2)) / 2; the designed coefficients alternate between A0 and A1.
template <int Count>
class Stage
{
public:
    static constexpr int kEven = (Count + 1) / 2;
    static constexpr int kOdd = Count / 2;

    explicit Stage(const std::array<double, Count>& designed)
    {
        for (int i = 0; i < Count; ++i)
            (i % 2 == 0 ? even.coefficient[i / 2] : odd.coefficient[i / 2]) = designed[i];
    }

    // One input sample in, two output samples out, at unity gain.
    void up(double x, double* out)
    {
        out[0] = even.process(x);
        out[1] = odd.process(x);
    }

    // Two input samples in, one output sample out.
    double down(const double* in)
    {
        const double y = 0.5 * (even.process(in[0]) + odd.process(heldOdd));
        heldOdd = in[1];
        return y;
    }

    void reset()
    {
        even.reset();
        odd.reset();
        heldOdd = 0.0;
    }

    void flushTiny()
    {
        even.flushTiny();
        odd.flushTiny();
        if (std::abs(heldOdd) < 1e-25)
            heldOdd = 0.0;
    }

private:
    AllpassChain<kEven> even;
    AllpassChain<kOdd> odd;
    double heldOdd = 0.0;
};

// Between the host rate and 2x: transition band 0.4167 .. 0.5833 of the host rate.
inline constexpr std::array<double, 7> kHostStage{
    0.033406262742164849, 0.12632330463071034, 0.26063698904998989, 0.41595512079309449,
    0.57742009502496583,  0.73976147863045472, 0.90842536301734977,
};
// Between 2x and 4x: transition band 0.5833 .. 1.417 of the host rate.
inline constexpr std::array<double, 5> kDoubleStage{
    0.032349917613267401, 0.12761825814026259, 0.28288984766446063, 0.50098710347961284, 0.80213705487161291,
};

// The factor for a host rate: 4 up to 48 kHz, 2 up to 96 kHz, none above.
inline int factorForRate(double sampleRate)
{
    return sampleRate <= 50000.0 ? 4 : sampleRate <= 100000.0 ? 2 : 1;
}

// One channel's way up to the oversampled rate and back down.
class Oversampler
{
public:
    static constexpr int kMaxFactor = 4;

    // 1, 2 or 4; clears the state.
    void setFactor(int newFactor)
    {
        factor = newFactor >= 4 ? 4 : newFactor >= 2 ? 2 : 1;
        reset();
    }
    int getFactor() const { return factor; }

    void reset()
    {
        upHost.reset();
        upDouble.reset();
        downHost.reset();
        downDouble.reset();
    }

    // Writes `getFactor()` samples at the oversampled rate.
    void up(double x, double* out)
    {
        if (factor == 1)
        {
            out[0] = x;
            return;
        }
        if (factor == 2)
        {
            upHost.up(x, out);
            return;
        }
        double half[2];
        upHost.up(x, half);
        upDouble.up(half[0], out);
        upDouble.up(half[1], out + 2);
    }

    // Reads `getFactor()` samples at the oversampled rate.
    double down(const double* in)
    {
        if (factor == 1)
            return in[0];
        if (factor == 2)
            return downHost.down(in);
        const double half[2] = {downDouble.down(in), downDouble.down(in + 2)};
        return downHost.down(half);
    }

    // Once per block: see AllpassChain::flushTiny.
    void flushTiny()
    {
        upHost.flushTiny();
        upDouble.flushTiny();
        downHost.flushTiny();
        downDouble.flushTiny();
    }

private:
    int factor = 1;
    Stage<7> upHost{kHostStage};
    Stage<5> upDouble{kDoubleStage};
    Stage<7> downHost{kHostStage};
    Stage<5> downDouble{kDoubleStage};
};

} // namespace HalfBand
