#pragma once

#include <array>

// The controller's values that belong to the instance but are never host parameters.
// Entry 0 is the editor size (0..1, default 0.2). UI thread only.
class HiddenParameters
{
public:
    static constexpr int count = 1;

    double getParamValue(int i) const { return i >= 0 && i < count ? values[i] : 0.0; }

    // Accepts only an index in the store and a value in 0..1 (which also keeps NaN out).
    bool setParamValue(int i, double v)
    {
        if (i < 0 || i >= count || !(v >= 0.0 && v <= 1.0))
            return false;
        values[i] = v;
        return true;
    }

private:
    std::array<double, count> values{0.2};
};
