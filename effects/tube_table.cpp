#include "effects/tube_table.h"

#include <algorithm>
#include <cmath>

namespace
{
// Points of the 7199P triode section's transfer curve (grid volts, plate volts) that
// fix its shape; -3.571981 V is the bias point of the fuzz's stages.
constexpr int kAnchors = 6;
constexpr double kGridVolts[kAnchors] = {-5.0, -3.571981, -2.5, 0.0, 2.5, 5.0};
constexpr double kPlateVolts[kAnchors] = {142.15406, 117.75985, 96.82407, 42.09215, 33.16113, 30.31119};

// Shape-preserving piecewise cubic Hermite interpolation (Fritsch and Carlson, "Monotone
// piecewise cubic interpolation", SIAM J. Numer. Anal. 17, 1980), with the weighted
// harmonic-mean slopes of Fritsch and Butland for unequal spacing. The anchors fall
// monotonically, so the curve does too and never overshoots between them.
struct MonotoneCubic
{
    double slope[kAnchors];

    MonotoneCubic()
    {
        double h[kAnchors - 1];
        double delta[kAnchors - 1];
        for (int k = 0; k < kAnchors - 1; ++k)
        {
            h[k] = kGridVolts[k + 1] - kGridVolts[k];
            delta[k] = (kPlateVolts[k + 1] - kPlateVolts[k]) / h[k];
        }
        for (int k = 1; k < kAnchors - 1; ++k)
        {
            if (delta[k - 1] * delta[k] <= 0.0)
            {
                slope[k] = 0.0;
                continue;
            }
            const double w1 = 2.0 * h[k] + h[k - 1];
            const double w2 = h[k] + 2.0 * h[k - 1];
            slope[k] = (w1 + w2) / (w1 / delta[k - 1] + w2 / delta[k]);
        }
        slope[0] = endSlope(h[0], h[1], delta[0], delta[1]);
        slope[kAnchors - 1] = endSlope(h[kAnchors - 2], h[kAnchors - 3], delta[kAnchors - 2], delta[kAnchors - 3]);
    }

    // Three-point end estimate, limited so the end intervals stay monotone.
    static double endSlope(double h0, double h1, double d0, double d1)
    {
        double m = ((2.0 * h0 + h1) * d0 - h0 * d1) / (h0 + h1);
        if (m * d0 <= 0.0)
            m = 0.0;
        else if (d0 * d1 <= 0.0 && std::fabs(m) > 3.0 * std::fabs(d0))
            m = 3.0 * d0;
        return m;
    }

    double operator()(double v) const
    {
        int k = 0;
        while (k < kAnchors - 2 && v > kGridVolts[k + 1])
            ++k;
        const double h = kGridVolts[k + 1] - kGridVolts[k];
        const double t = (v - kGridVolts[k]) / h;
        const double t2 = t * t;
        const double t3 = t2 * t;
        return (2.0 * t3 - 3.0 * t2 + 1.0) * kPlateVolts[k] + (t3 - 2.0 * t2 + t) * h * slope[k]
               + (-2.0 * t3 + 3.0 * t2) * kPlateVolts[k + 1] + (t3 - t2) * h * slope[k + 1];
    }
};

TubeTable build()
{
    TubeTable t;
    const MonotoneCubic curve;
    for (int i = 0; i < t.size; ++i)
        t.table[i] = static_cast<float>(curve(t.low + i / static_cast<double>(t.stepsPerVolt)));
    return t;
}
} // namespace

const TubeTable& tranytab()
{
    static const TubeTable table = build();
    return table;
}
