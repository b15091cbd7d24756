#pragma once

#include <algorithm>
#include <array>
#include <cstdint>

#include "effects/chorus4.h"
#include "effects/effect_context.h"
#include "effects/flanger.h"
#include "effects/lfo.h"
#include "effects/phaser.h"
#include "effects/vibratox.h"

// ST CHORUS: starts over, lines cleared, whenever its slot selects it or switches it.
class ChorusFx : public EffectHooks
{
public:
    static constexpr EffectIndex kIndex = kStChorus;

    void prepare(const EffectContext& c, double /*previousRate*/) { chorus.init(chorusRate(c.sampleRate)); }
    void reset(bool /*selected*/, const EffectContext& c) { chorus.init(chorusRate(c.sampleRate)); }

    void process(float** buffers, int numSamples, const EffectContext& c)
    {
        chorus.setLevel(c.param(kChorusMix));
        chorus.setDelay(c.param(kChorusDelay));
        chorus.setRate(c.param(kChorusRate));
        chorus.setDepth(c.param(kChorusDepth));
        chorus.setSpread(c.param(kChorusSpread));
        chorus.process(buffers, buffers, numSamples);
    }

    Chorus4 chorus;

private:
    // The chorus takes its rate as an integer and clamps it to 192 kHz itself; this only
    // keeps the conversion defined for absurd rates.
    static int chorusRate(double sampleRate) { return static_cast<int>(std::clamp(sampleRate, 1.0, 1e7)); }
};

// FLANGER
class FlangerFx : public EffectHooks
{
public:
    static constexpr EffectIndex kIndex = kFlanger;

    void prepare(const EffectContext& c, double /*previousRate*/) { flanger.init(c.sampleRate); }

    void process(float** buffers, int numSamples, const EffectContext& c)
    {
        flanger.setMix(c.param(kFlangerMix));
        flanger.setDelay(c.param(kFlangerDelay));
        flanger.setRate(c.param(kFlangerRate));
        flanger.setDepth(c.param(kFlangerDepth));
        flanger.setFeedback(c.param(kFlangerFeedback));
        flanger.process(buffers, buffers, numSamples);
    }

    Flanger flanger;
};

// PHASER: two sides with their own sweep ranges, one per channel.
class PhaserFx : public EffectHooks
{
public:
    static constexpr EffectIndex kIndex = kPhaser;

    PhaserFx() { resume(44100.0); }

    void prepare(const EffectContext& c, double /*previousRate*/) { resume(c.sampleRate); }

    void setParameter(int id, double value, const EffectContext& /*c*/)
    {
        const float v = static_cast<float>(value);
        for (auto& side : phaser)
        {
            if (id == kPhaseRate)
                side.setRate(v);
            else if (id == kPhaserFdbk)
                side.setFeedback(v);
            else if (id == kPhaserDepth)
                side.setDepth(v);
        }
    }

    void process(float** buffers, int numSamples, const EffectContext& /*c*/)
    {
        // With one channel both entries name the same buffer: the sides run in series.
        PhaserSide::processPair(phaser[0], phaser[1], buffers[0], buffers[1], numSamples);
    }

    std::array<PhaserSide, 2> phaser;

private:
    void resume(double sampleRate)
    {
        phaser[0].resume(sampleRate, 440.0f, 4000.0f);
        phaser[1].resume(sampleRate, 420.0f, 2000.0f);
    }
};

// VIBRATO: reads its knobs at every block.
class VibratoFx : public EffectHooks
{
public:
    static constexpr EffectIndex kIndex = kVibrato;

    void prepare(const EffectContext& c, double /*previousRate*/)
    {
        for (auto& side : vibrato)
            side.init(static_cast<float>(c.sampleRate));
    }

    void process(float** buffers, int numSamples, const EffectContext& c)
    {
        const float rate = clampUnit(c.param(kVibratoRate));
        const float depth = clampUnit(c.param(kVibratoDepth));
        const int wave = clampUnit(c.param(kVibratoWave)) >= 0.5f ? 1 : 0;
        for (auto& side : vibrato)
        {
            side.setFrequency(39.0f * rate + 1.0f);
            side.setDepth(1.5f * depth);
            side.setWaveform(wave);
        }
        Vibratox::processPair(vibrato[0], vibrato[1], buffers[0], buffers[1], numSamples);
    }

    std::array<Vibratox, 2> vibrato;

private:
    static float clampUnit(float v) { return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; }
};

// AUTOPAN: two oscillators that follow the song position while it plays.
class AutopanFx : public EffectHooks
{
public:
    static constexpr EffectIndex kIndex = kAutopan;

    AutopanFx()
    {
        for (auto& side : lfo)
            side.setRate(startValue(kPanRate));
    }

    void prepare(const EffectContext& c, double /*previousRate*/)
    {
        for (auto& side : lfo)
            side.setSampleRate(c.sampleRate);
    }

    void setParameter(int id, double value, const EffectContext& /*c*/)
    {
        switch (id)
        {
        case kPanWave:
            for (auto& side : lfo)
                side.setWaveform(static_cast<float>(value));
            break;
        case kPanRate:
            for (auto& side : lfo)
                side.setRate(value);
            break;
        case kPanDepth:
            for (auto& side : lfo)
                side.setDepth(value);
            break;
        case kPanOffset:
            lfo[1].setPhaseOffset(value);
            break;
        default:
            break;
        }
    }

    // The oscillators restart at the song position of the next block they run in: that
    // is the position the block starts from, whatever happens to the transport before it.
    void reset(bool /*selected*/, const EffectContext& /*c*/) { restartPending = true; }

    void tempoChanged(const EffectContext& c)
    {
        for (auto& side : lfo)
            side.update(c.tempo);
    }

    void transportStarted(const EffectContext& c) { restart(c.songPosition); }

    void process(float** buffers, int numSamples, const EffectContext& c)
    {
        if (restartPending)
        {
            restartPending = false;
            restart(c.songPosition);
        }
        // While the song plays the oscillators follow its position; a host without
        // musical time would pin them to 0 at every block, so they run free there.
        if (c.playing && c.musicalTime
            && (c.songPosition != restartPosition || c.projectTimeSamples != restartSamples))
        {
            restartPosition = c.songPosition;
            restartSamples = c.projectTimeSamples;
            restart(c.songPosition);
        }
        Lfo::applyPair(lfo[0], lfo[1], buffers[0], buffers[1], numSamples);
    }

    std::array<Lfo, 2> lfo; // left, right (the right one carries the phase offset)
    bool restartPending = false;

    // Song position of the last per-block restart: a host block that the engine splits
    // into pieces restarts once, at its start, not again at every piece.
    double restartPosition = -1.0;
    int64_t restartSamples = -1;

private:
    void restart(double songPosition)
    {
        for (auto& side : lfo)
            side.start(songPosition);
    }
};
