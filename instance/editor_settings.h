#pragma once

#include <array>
#include <atomic>

#include "instance/hidden_parameters.h"

// The values the editor keeps beside the parameters (HiddenParameters: the editor size
// first) as the audio side of an instance holds them, readable from any thread. `known`
// tells whether a state or an editor ever gave them; until then an editor keeps its own.
class EditorSettings
{
public:
    using Values = std::array<double, HiddenParameters::count>;

    EditorSettings()
    {
        const HiddenParameters defaults;
        for (int i = 0; i < HiddenParameters::count; ++i)
            stored[static_cast<size_t>(i)].store(defaults.getParamValue(i));
    }

    Values values() const
    {
        Values out{};
        for (size_t i = 0; i < out.size(); ++i)
            out[i] = stored[i].load(std::memory_order_relaxed);
        return out;
    }
    double value(int index) const
    {
        return index >= 0 && index < HiddenParameters::count ? stored[static_cast<size_t>(index)].load() : 0.0;
    }
    // Takes the values their store accepts and leaves the others; marks the values known.
    void store(const Values& values)
    {
        HiddenParameters check;
        for (int i = 0; i < HiddenParameters::count; ++i)
            if (check.setParamValue(i, values[static_cast<size_t>(i)]))
                stored[static_cast<size_t>(i)].store(values[static_cast<size_t>(i)], std::memory_order_relaxed);
        isKnown.store(true, std::memory_order_relaxed);
    }
    bool known() const { return isKnown.load(std::memory_order_relaxed); }
    void setKnown(bool known) { isKnown.store(known, std::memory_order_relaxed); }

private:
    std::array<std::atomic<double>, HiddenParameters::count> stored{};
    std::atomic<bool> isKnown{false};
};
