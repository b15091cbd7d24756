#include "effects/lfo.h"

#include <cmath>

namespace {

constexpr double kTwoPi = 6.283185307179586;

bool isUsable(double v)
{
    return std::isfinite(v) && v > 0.0;
}

} // namespace

Lfo::Lfo()
{
    setWaveform(0.0f);
    updateIncrement();
}

double Lfo::wrapPhase(double p)
{
    if (!std::isfinite(p))
        return 0.0;
    p = std::fmod(p, static_cast<double>(kTableSize));
    if (p < 0.0)
        p += kTableSize;
    // fmod of a tiny negative number plus the size can round up to the size itself.
    return p < kTableSize ? p : 0.0;
}

void Lfo::setWaveform(float v)
{
    const float scaled = std::round(v * 4.0f);
    const int shape = scaled > 0.0f ? (scaled < 4.0f ? static_cast<int>(scaled) : 4) : 0;
    for (int i = 0; i < kTableSize; ++i)
    {
        double value = 0.0;
        switch (shape)
        {
        case 0:
            value = 0.5 + 0.5 * std::sin(kTwoPi * i / kTableSize);
            break;
        case 1:
            value = i < 512 ? i / 512.0 : (kTableSize - i) / 512.0;
            break;
        case 2:
            value = i / 1023.0;
            break;
        case 3:
            value = 1.0 - i / 1023.0;
            break;
        default:
            value = i < 512 ? 1.0 : 0.0;
            break;
        }
        table[i] = value;
    }
}

void Lfo::setRate(double v)
{
    rate = v;
    const double step = v * 4.0;
    // A value outside the five rates runs at half a bar per cycle; its cycles per bar
    // follow, so a restart at the song position agrees with the increment.
    if (step >= 0.0 && step < 5.0)
        cyclesPerBar = static_cast<double>(2 << static_cast<int>(step));
    else
        cyclesPerBar = 2.0;
    updateIncrement();
}

void Lfo::updateIncrement()
{
    const double bar = 4.0 * samplesPerBeat;
    const double cycle = bar / cyclesPerBar;
    double next = kTableSize / cycle;
    // More than half a cycle per sample means nothing audible; it also keeps the phase
    // from running away at absurd tempos.
    if (!(next >= 0.0))
        next = 0.0;
    if (next > kTableSize / 2)
        next = kTableSize / 2;
    increment = next;
}

void Lfo::setPhaseOffset(double v)
{
    double next = std::fmod(v * 180.0, 360.0) * kTableSize / 360.0;
    if (!std::isfinite(next))
        next = 0.0;
    if (next < 0.0)
        next += kTableSize;
    if (next >= kTableSize)
        next = 0.0;
    phase = wrapPhase(phase + (next - offset));
    offset = next;
}

void Lfo::start(double songBeats)
{
    if (!std::isfinite(songBeats))
        return;
    const double within = wrapPhase(std::fmod(songBeats, 4.0) * 0.25 * cyclesPerBar * kTableSize);
    phase = within + offset;
}

void Lfo::update(double newTempo)
{
    if (!isUsable(newTempo))
        return;
    tempo = newTempo;
    samplesPerBeat = 60.0 * sampleRate / tempo;
    updateIncrement();
}

void Lfo::setSampleRate(double newSampleRate)
{
    if (!isUsable(newSampleRate))
        newSampleRate = 44100.0;
    sampleRate = newSampleRate;
    smoother.init(20.0f, static_cast<float>(sampleRate));
    samplesPerBeat = 60.0 * sampleRate / tempo;
    updateIncrement();
}

void Lfo::applyPair(Lfo& left, Lfo& right, float* b0, float* b1, int count)
{
    // Locals, so that stores to the buffers cannot be taken for stores to the state.
    const double* tableL = left.table.data();
    const double* tableR = right.table.data();
    const double incL = left.increment;
    const double incR = right.increment;
    double phaseL = left.phase;
    double phaseR = right.phase;
    CParamSmooth smoothL = left.smoother;
    CParamSmooth smoothR = right.smoother;
    for (int i = 0; i < count; ++i)
    {
        const float gainL = smoothL.process(static_cast<float>(nextRaw(tableL, phaseL, incL)));
        const float gainR = smoothR.process(static_cast<float>(nextRaw(tableR, phaseR, incR)));
        b0[i] *= gainL;
        b1[i] *= gainR;
    }
    left.phase = phaseL;
    right.phase = phaseR;
    left.smoother = smoothL;
    right.smoother = smoothR;
}
