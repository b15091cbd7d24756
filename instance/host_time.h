#pragma once

#include <cstdint>

#include "engine/transport.h"

// The host's musical time as a format reports it, before it reaches the engine. Positions
// are in quarter notes; a field whose flag is false is not known to the host.
struct HostTime
{
    bool playing = false;
    bool cycleActive = false;
    bool tempoValid = false;
    bool musicValid = false; // projectTimeMusic
    bool barValid = false; // barPositionMusic
    double tempo = 120.0; // beats per minute
    double timeSigNumerator = 4.0;
    double timeSigDenominator = 4.0;
    int64_t projectTimeSamples = 0;
    int64_t continuousTimeSamples = 0;
    int64_t systemTime = 0; // nanoseconds
    double projectTimeMusic = 0.0;
    double barPositionMusic = 0.0;
    double sampleRate = 44100.0;
    double cycleStartMusic = 0.0;
    double cycleEndMusic = 0.0;
};

// Fills the engine's transport record from the host's time: a host without a tempo runs at
// 120 BPM, a tempo of 0 counts 22050 samples per beat, unknown positions read 0.
void fillTransport(TransportRecord& record, const HostTime& time);

// Moves the time on by the frames just processed, as the host's own clock would between two
// reports: samples always, the musical position while playing, the bar start with it.
void advanceHostTime(HostTime& time, int32_t frames);
