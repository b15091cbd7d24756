/*
 * Sets up, configures and runs the modulation slots: chorus, flanger, phaser, vibrato and autopan.
 * Resume rebuilds each of them for the current sample rate. Phaser and autopan settings arrive
 * through setModulationParameter, while chorus, flanger and vibrato read their parameters at the
 * start of each block. The autopan oscillators are re-anchored to the song position when the
 * playing host reports a new one, and tempo changes reach them through modulationTempoChanged.
 */
#include <algorithm>
#include <cmath>

#include "engine/tessaro_fx.h"

namespace {

float clampUnit(float v)
{
    // NaN fails the first test and becomes 0.
    return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;
}

// The chorus takes its rate as an integer and clamps it to 192 kHz itself; this only
// keeps the conversion defined for absurd rates.
int chorusRate(double sampleRate)
{
    return static_cast<int>(std::clamp(sampleRate, 1.0, 1e7));
}

} // namespace

void TessaroFX::constructModulation()
{
    // The two phaser sides get different settings, the same ones here as on resume.
    modulation.phaser[0].resume(sampleRate, 440.0f, 4000.0f);
    modulation.phaser[1].resume(sampleRate, 420.0f, 2000.0f);
    for (auto& lfo : modulation.autopan)
        lfo.setRate(param(kPanRate));
}

void TessaroFX::resumeModulation(double /*previousRate*/)
{
    modulation.chorus.init(chorusRate(sampleRate));
    modulation.flanger.init(sampleRate);
    modulation.phaser[0].resume(sampleRate, 440.0f, 4000.0f);
    modulation.phaser[1].resume(sampleRate, 420.0f, 2000.0f);
    for (auto& vibrato : modulation.vibrato)
        vibrato.init(static_cast<float>(sampleRate));
    for (auto& lfo : modulation.autopan)
        lfo.setSampleRate(sampleRate);
}

void TessaroFX::setModulationParameter(int id, double value)
{
    const float v = static_cast<float>(value);
    switch (id)
    {
    case kPhaseRate:
        for (auto& side : modulation.phaser)
            side.setRate(v);
        break;
    case kPhaserFdbk:
        for (auto& side : modulation.phaser)
            side.setFeedback(v);
        break;
    case kPhaserDepth:
        for (auto& side : modulation.phaser)
            side.setDepth(v);
        break;
    case kPanWave:
        for (auto& lfo : modulation.autopan)
            lfo.setWaveform(v);
        break;
    case kPanRate:
        for (auto& lfo : modulation.autopan)
            lfo.setRate(value);
        break;
    case kPanDepth:
        for (auto& lfo : modulation.autopan)
            lfo.setDepth(value);
        break;
    case kPanOffset:
        // The offset goes only to the second oscillator, moving it against the first.
        modulation.autopan[1].setPhaseOffset(value);
        break;
    default:
        break;
    }
}

void TessaroFX::resetModulation(int index, bool /*selected*/)
{
    // Rebuilding the chorus at the current rate serves as its reset.
    if (index == kStChorus)
        modulation.chorus.init(chorusRate(sampleRate));
    else if (index == kAutopan)
        lfoRestart = true;
}

void TessaroFX::processModulation(int index, float** buffers, int numSamples)
{
    switch (index)
    {
    case kStChorus:
    {
        Chorus4& chorus = modulation.chorus;
        // The chorus and flanger controls are rewritten from the parameters at every block.
        chorus.setParameter(3, param(kChorusMix));
        chorus.setParameter(1, param(kChorusDelay));
        chorus.setParameter(0, param(kChorusRate));
        chorus.setParameter(2, param(kChorusDepth));
        chorus.setParameter(4, param(kChorusSpread));
        chorus.process(buffers, buffers, numSamples);
        break;
    }
    case kFlanger:
    {
        Flanger& flanger = modulation.flanger;
        flanger.setParameter(2, param(kFlangerMix));
        flanger.setParameter(1, param(kFlangerDelay));
        flanger.setParameter(0, param(kFlangerRate));
        flanger.setParameter(4, param(kFlangerDepth));
        flanger.setParameter(3, param(kFlangerFeedback));
        flanger.process(buffers, buffers, numSamples);
        break;
    }
    case kPhaser:
        // With one channel both entries name the same buffer: the sides run in series.
        PhaserSide::processPair(modulation.phaser[0], modulation.phaser[1], buffers[0], buffers[1], numSamples);
        break;
    case kVibrato:
    {
        const float rate = clampUnit(param(kVibratoRate));
        const float depth = clampUnit(param(kVibratoDepth));
        // A wave knob of 0.5 or more picks the triangle.
        const int wave = clampUnit(param(kVibratoWave)) >= 0.5f ? 1 : 0;
        for (auto& vibrato : modulation.vibrato)
        {
            // Rate 0..1 maps to 1..40 Hz, so 0.5 gives 20.5 Hz; depth 0..1 maps to 0..1.5, the
            // vibrato's full range.
            vibrato.setFrequency(39.0f * rate + 1.0f);
            vibrato.setDepth(1.5f * depth);
            vibrato.setWaveform(wave);
        }
        // processPair runs in mono too, where both entries name one buffer and the second vibrato
        // hears the first.
        Vibratox::processPair(modulation.vibrato[0], modulation.vibrato[1], buffers[0], buffers[1], numSamples);
        break;
    }
    case kAutopan:
        // While the song plays the oscillators follow its position; a host without
        // musical time would pin them to 0 at every block, so they run free there.
        if (wasPlaying && transportRecord.projectTimeMusicValid
            && (ppqPosition != modulation.restartPosition || lastProjectTimeSamples != modulation.restartSamples))
        {
            // Remembering both values keeps a block that repeats the last reported position and
            // sample count from restarting the oscillators again.
            modulation.restartPosition = ppqPosition;
            modulation.restartSamples = lastProjectTimeSamples;
            restartAutopan();
        }
        Lfo::applyPair(modulation.autopan[0], modulation.autopan[1], buffers[0], buffers[1], numSamples);
        break;
    default:
        break;
    }
}

void TessaroFX::modulationTempoChanged()
{
    for (auto& lfo : modulation.autopan)
        lfo.update(currentTempo);
}

void TessaroFX::restartAutopan()
{
    for (auto& lfo : modulation.autopan)
        lfo.start(ppqPosition);
}
