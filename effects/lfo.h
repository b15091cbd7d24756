#pragma once

#include <array>

#include "engine/param_smooth.h"

// Tempo-synchronised wavetable oscillator of the auto-pan: one cycle of the waveform in
// 1024 steps, a cycle lasting a power-of-two fraction of a 4/4 bar, and a 20 ms smoother
// on the gain it returns. The increment follows rate, tempo and sample rate at all times,
// so a restart at the song position lands where the oscillator already is.
class Lfo
{
public:
    static constexpr int kTableSize = 1024;

    Lfo();

    // Audio thread. v * 4 rounded picks sine, triangle, ramp up, ramp down or square;
    // values outside 0..1 pick the nearest end.
    void setWaveform(float v);
    // Audio thread. trunc(v * 4) picks 2, 4, 8, 16 or 32 cycles per bar; anything else
    // (below 0, from 1.25 up, not a number) gives 2.
    void setRate(double v);
    // Audio thread. v * 180 degrees (mod 360) of phase; the running phase moves with it.
    void setPhaseOffset(double v);
    // Kept with the oscillator for the state; the gain law does not use it.
    void setDepth(double v) { depth = v; }
    // Audio thread. Puts the phase where it belongs at songBeats quarter notes.
    void start(double songBeats);
    // Audio thread. Tempo in BPM; ignored unless finite and positive.
    void update(double tempo);
    // Main thread, audio stopped. Restarts the smoother from 0.
    void setSampleRate(double sampleRate);

    // Audio thread: the next gain (0..1.2, smoothed).
    float getNextValue() { return smoother.process(static_cast<float>(nextRaw(table.data(), phase, increment))); }

    // Audio thread: channel 0 times the left oscillator, channel 1 times the right one,
    // sample by sample; when b0 and b1 are one buffer it hears both gains.
    static void applyPair(Lfo& left, Lfo& right, float* b0, float* b1, int count);

    std::array<double, kTableSize> table{};
    double phase = 0.0;
    double increment = 0.0; // table steps per sample, from rate, tempo and sample rate
    double sampleRate = 44100.0;
    double offset = 0.0;
    CParamSmooth smoother{20.0f, 44100.0f};
    double samplesPerBeat = 22050.0;
    double tempo = 120.0;
    double rate = 0.0;
    double cyclesPerBar = 2.0;
    double depth = 0.0;
    bool sync = true;

private:
    void updateIncrement();
    static double wrapPhase(double p);

    // The table value at the phase (the base value scaled by 1.2, the step to the next
    // entry not), then one increment on.
    static double nextRaw(const double* table, double& phase, double increment)
    {
        double p = phase;
        if (p >= kTableSize)
            p -= kTableSize;
        if (!(p >= 0.0 && p < kTableSize))
            p = wrapPhase(p);
        const int i = static_cast<int>(p);
        const double v = 1.2 * table[i] + (table[(i + 1) & (kTableSize - 1)] - table[i]) * (p - i);
        phase = p + increment;
        return v;
    }
};
