#include "engine/tessaro_fx.h"

void TessaroFX::constructDelayFilters()
{
    delayFilters.delay.setSamplePerBeat(currentTempo, sampleRate);
}

void TessaroFX::resumeDelayFilters(double /*previousRate*/)
{
    // The delay learns the rate here as well as on tempo changes, so its synchronised
    // times are right from the first block at any rate, even at a steady tempo.
    delayFilters.delay.prepare(sampleRate, currentTempo);
    delayFilters.lpFilter.prepare(sampleRate);
    delayFilters.hpFilter.prepare(sampleRate);
    delayFilters.bpFilter.prepare(sampleRate);
}

void TessaroFX::setDelayFiltersParameter(int id, double value)
{
    Delay& delay = delayFilters.delay;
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

void TessaroFX::resetDelayFilters(int index, bool selected)
{
    if (index == kDelay && selected)
        delayFilters.delay.clear();
}

void TessaroFX::processDelayFilters(int index, float** buffers, int numSamples)
{
    const int channels = numOutputChannels == 2 ? 2 : 1;
    switch (index)
    {
    case kDelay:
        delayFilters.delay.process2(buffers, buffers, numSamples, channels);
        break;
    case kLpFilter:
        delayFilters.lpFilter.process(buffers, numSamples, channels, param(kLpFiltCut), param(kLpFiltRes),
                                      param(kLpFiltEnv));
        break;
    case kHpFilter:
        delayFilters.hpFilter.process(buffers, numSamples, channels, param(kHpFiltCut), param(kHpFiltRes),
                                      param(kHpFiltEnv));
        break;
    case kBpFilter:
        delayFilters.bpFilter.process(buffers, numSamples, channels, param(kBpFiltCut), param(kBpFiltRes),
                                      param(kBpFiltEnv));
        break;
    default:
        break;
    }
}

void TessaroFX::delayFiltersTempoChanged()
{
    // The rate the engine was resumed at is the one the audio runs at and the lines are
    // sized for; the host's context reports the same figure when it reports one at all.
    delayFilters.delay.setSamplePerBeat(currentTempo, sampleRate);
}
