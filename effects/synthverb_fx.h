/*
 * Wraps a revmodel as an effect, mapping parameter ids to its dry, wet, room size and damping
 * setters; construction, prepare and reset all clear its lines. Processing runs in place on two
 * channel buffers with stride 1.
 */
#pragma once

#include "effects/effect_context.h"
#include "effects/synthverb.h"

// SYNTHVERB: keeps the settings it was built with, which the start values of its
// parameters mirror.
class SynthverbFx : public EffectHooks
{
public:
    static constexpr EffectIndex kIndex = kSynthverb;

    SynthverbFx() { synthverb.mute(); }

    void prepare(const EffectContext& /*c*/, double /*previousRate*/) { synthverb.mute(); }

    void setParameter(int id, double value, const EffectContext& /*c*/)
    {
        switch (id)
        {
        case kRev1Dry:
            // Halving undoes setdry's scale by 2, so a value of 1.6 is stored as dry 1.6.
            synthverb.setdry(static_cast<float>(value * 0.5));
            break;
        case kRev1Wet:
            // Multiplying by about a third undoes setwet's scale by 3.
            synthverb.setwet(static_cast<float>(value * 0.3333333432674408));
            break;
        case kRev1Size:
            synthverb.setroomsize(static_cast<float>(value));
            break;
        case kRev1Filt:
            synthverb.setdamp(static_cast<float>(value));
            break;
        default:
            break;
        }
    }

    void reset(bool /*selected*/, const EffectContext& /*c*/) { synthverb.mute(); }

    void process(float** buffers, int numSamples, const EffectContext& /*c*/)
    {
        // Empty blocks skip the reverb entirely.
        if (numSamples > 0)
            synthverb.processreplace(buffers[0], buffers[1], buffers[0], buffers[1], numSamples, 1);
    }

    revmodel synthverb;
};
