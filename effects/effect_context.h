#pragma once

#include <atomic>
#include <cstdint>

#include "engine/parameters.h"

class StepSequencer;

// What the engine tells an effect at each step of its life, filled at the moment of the
// call. The parameter values are the engine's stored ones, so an effect that reads them
// while it processes sees what the host last set.
struct EffectContext
{
    const std::atomic<float>* params = nullptr; // kNumParameters values, by parameter ID
    double sampleRate = 44100.0;
    int32_t maxBlockSize = 256;
    int channels = 2; // output channels, 1 or 2
    double tempo = 120.0;
    double beatLength = 22050.0; // samples per quarter note
    double songPosition = 0.0; // quarter notes
    bool playing = false;
    bool musicalTime = false; // the host reports the song position
    int64_t projectTimeSamples = 0;
    StepSequencer* sequencer = nullptr; // the step pattern the transport drives
    std::atomic<int32_t>* slice = nullptr; // the looper slice the editor shows

    float param(int id) const { return params[id].load(std::memory_order_relaxed); }
};

// The life of an effect: prepare (main thread, audio stopped; may allocate), then on the
// audio thread setParameter (one of the effect's own IDs, before the engine stores the
// value), reset (its slot selects it, or switches it on or off), tempoChanged,
// transportStarted, transportStopped and process (in place, on 1 or 2 channels). Every
// effect derives from this and hides the calls it needs; the rest do nothing.
struct EffectHooks
{
    void prepare(const EffectContext& /*context*/, double /*previousRate*/) {}
    void setParameter(int /*id*/, double /*value*/, const EffectContext& /*context*/) {}
    void reset(bool /*selected*/, const EffectContext& /*context*/) {}
    void tempoChanged(const EffectContext& /*context*/) {}
    void transportStarted(const EffectContext& /*context*/) {}
    void transportStopped(const EffectContext& /*context*/) {}
    void process(float** /*buffers*/, int /*numSamples*/, const EffectContext& /*context*/) {}
};

// The value an effect starts from before the host sets it.
inline float startValue(int id)
{
    return parameterTable()[static_cast<size_t>(id)].engineStart;
}
