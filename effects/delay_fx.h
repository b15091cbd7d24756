#pragma once

#include "effects/delay.h"
#include "effects/effect_context.h"

// DELAY: its synchronised times follow the tempo; selecting it clears the lines.
class DelayFx : public EffectHooks
{
public:
    static constexpr EffectIndex kIndex = kDelay;

    DelayFx() { delay.setSamplePerBeat(120.0, 44100.0); }

    // The delay learns the rate here as well as on tempo changes, so its synchronised
    // times are right from the first block at any rate, even at a steady tempo.
    void prepare(const EffectContext& c, double /*previousRate*/) { delay.prepare(c.sampleRate, c.tempo); }

    void setParameter(int id, double value, const EffectContext& /*c*/)
    {
        switch (id)
        {
        case kDelayMix:
            delay.setDryWet(value);
            break;
        case kDelayVol:
            delay.setVolume(value);
            break;
        case kDelayTime:
            delay.setTimeF(value);
            break;
        case kDelayFdbk:
            delay.setFeedback(value);
            break;
        case kDelayTune:
            delay.setTune(value);
            break;
        case kDelayPing:
            delay.setPingPong(value >= 0.5);
            break;
        case kDelaySync:
            delay.setSync(value >= 0.5);
            break;
        default:
            break;
        }
    }

    void reset(bool selected, const EffectContext& /*c*/)
    {
        if (selected)
            delay.clear();
    }

    // The rate the engine was resumed at is the one the audio runs at and the lines are
    // sized for; the host's context reports the same figure when it reports one at all.
    void tempoChanged(const EffectContext& c) { delay.setSamplePerBeat(c.tempo, c.sampleRate); }

    void process(float** buffers, int numSamples, const EffectContext& c)
    {
        delay.process2(buffers, buffers, numSamples, c.channels == 2 ? 2 : 1);
    }

    Delay delay;
};
