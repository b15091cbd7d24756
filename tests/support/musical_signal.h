/*
 * Synthesises a deterministic stereo mix made of a kick on even beats, a noise snare on odd beats,
 * a hat every quarter second, a sawtooth bass that changes note each beat and a three-sine pad
 * that changes chord every four beats. The noise comes from a 32-bit linear congruential step with
 * a fixed seed, so equal rate and length always give identical samples. Left and right differ only
 * in hat and pad weights. A final pass applies one gain to all samples so that the RMS over both
 * channels is 10^(-18/20), about 0.126.
 */
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

// Drums, a bass line and chords at 120 BPM, interleaved stereo, scaled to -18 dBFS RMS.
inline std::vector<float> musicalSignal(double rate, double seconds)
{
    const int frames = static_cast<int>(rate * seconds);
    std::vector<float> stereo(static_cast<size_t>(frames) * 2);
    const double beat = rate / 2.0;
    const double bassNotes[] = {55.0, 55.0, 65.41, 73.42, 49.0, 49.0, 58.27, 65.41};
    const double chords[][3] = {{220.0, 261.63, 329.63}, {196.0, 246.94, 293.66}};
    uint32_t noise = 22222;
    double bassPhase = 0.0;
    for (int i = 0; i < frames; ++i)
    {
        const double t = i / rate;
        const int beatIndex = static_cast<int>(i / beat);
        const double inBeat = (i - beatIndex * beat) / rate;
        const double inEighth = std::fmod(t, 0.25);
        noise = noise * 1664525u + 1013904223u;
        const double white = static_cast<double>(noise >> 8) / 8388608.0 - 1.0;
        // The kick's phase adds 1.5 * (1 - exp(-40 t)) cycles, which makes its pitch sweep from
        // 110 Hz down towards 50 Hz.
        const double kick = (beatIndex % 2 == 0) ? std::sin(2.0 * M_PI * (50.0 * inBeat + 1.5 * (1.0 - std::exp(-inBeat * 40.0)))) * std::exp(-inBeat * 8.0) : 0.0;
        const double snare = (beatIndex % 2 == 1) ? white * std::exp(-inBeat * 18.0) : 0.0;
        const double hat = white * std::exp(-inEighth * 90.0) * 0.3;
        const double bassFreq = bassNotes[(i / static_cast<int>(beat)) % 8];
        bassPhase += bassFreq / rate;
        const double bass = (2.0 * (bassPhase - std::floor(bassPhase)) - 1.0) * 0.5;
        const auto& chord = chords[(beatIndex / 4) % 2];
        double pad = 0.0;
        for (double f : chord)
            pad += std::sin(2.0 * M_PI * f * t) * 0.25;
        stereo[2 * i] = static_cast<float>(kick + 0.7 * snare + hat + bass + pad * 1.1);
        stereo[2 * i + 1] = static_cast<float>(kick + 0.7 * snare + 0.8 * hat + bass + pad * 0.9);
    }
    double sum = 0.0;
    for (float s : stereo)
        sum += static_cast<double>(s) * s;
    const double gain = std::pow(10.0, -18.0 / 20.0) / std::sqrt(sum / stereo.size());
    for (float& s : stereo)
        s = static_cast<float>(s * gain);
    return stereo;
}
