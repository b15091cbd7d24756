/*
 * Plain data copied from the host once per block; the defaults describe 4/4 at 120 beats per
 * minute and 44100 Hz, where one beat is 44100 × 60 / 120 = 22050 samples, the default
 * samplesPerBeat.
 */
#pragma once

#include <cstdint>

// Host transport as the processor copies it into the engine once per block.
struct TransportRecord
{
    bool contextValid = false;
    bool transportPlaying = false;
    bool cycleActive = false;
    bool projectTimeMusicValid = false;
    bool barPositionValid = false;
    bool tempoValid = false;
    double tempo = 120.0;
    double timeSigNumerator = 4.0;
    double timeSigDenominator = 4.0;
    int64_t projectTimeSamples = 0;
    int64_t continuousTimeSamples = 0;
    int64_t systemTime = 0;
    double barPositionMusic = 0.0;
    double projectTimeMusic = 0.0;
    double sampleRate = 44100.0;
    double samplesPerBeat = 22050.0;
    double cycleStartMusic = 0.0;
    double cycleEndMusic = 0.0;
};
