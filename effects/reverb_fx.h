/*
 * Adapts ReverbEngine to the effect hooks: parameter ids go to the engine's setters, a change of
 * sample rate rebuilds the tank, reset clears the tail, and process runs the engine in place on
 * the first two buffers.
 */
#pragma once

#include "effects/effect_context.h"
#include "effects/reverb.h"

// REVERB: starts from the start values of its parameters.
class ReverbFx : public EffectHooks
{
public:
    static constexpr EffectIndex kIndex = kReverb;

    ReverbFx()
    {
        reverb.setDry(startValue(kRev3Dry));
        reverb.setWet(startValue(kRev3Wet));
        reverb.setSize(startValue(kRev3Size));
        reverb.setLoCut(startValue(kRev3LoCut));
        reverb.setHiCut(startValue(kRev3HiCut));
    }

    // Rebuilding allocates and drops the tail, so it happens only when the rate differs.
    void prepare(const EffectContext& c, double previousRate)
    {
        if (c.sampleRate != previousRate)
            reverb.prepare(c.sampleRate);
    }

    void setParameter(int id, double value, const EffectContext& /*c*/)
    {
        const float f = static_cast<float>(value);
        // Unknown ids are ignored, and the setters hold values outside 0..1 to the nearest end.
        switch (id)
        {
        case kRev3Dry:
            reverb.setDry(f);
            break;
        case kRev3Wet:
            reverb.setWet(f);
            break;
        case kRev3Size:
            reverb.setSize(f);
            break;
        case kRev3LoCut:
            reverb.setLoCut(f);
            break;
        case kRev3HiCut:
            reverb.setHiCut(f);
            break;
        default:
            break;
        }
    }

    void reset(bool /*selected*/, const EffectContext& /*c*/) { reverb.clear(); }

    void process(float** buffers, int numSamples, const EffectContext& /*c*/)
    {
        if (numSamples > 0)
            reverb.process(buffers[0], buffers[1], numSamples);
    }

    ReverbEngine reverb;
};
