/*
 * Advances a host-time snapshot by processed frames and copies it into the engine's transport
 * record, putting defaults in fields the host marks unknown.
 */
#include "instance/host_time.h"

#include <cmath>

void advanceHostTime(HostTime& time, int32_t frames)
{
    time.projectTimeSamples += frames;
    time.continuousTimeSamples += frames;
    if (!time.playing)
        return;
    // Frames become quarter notes: 512 frames at 44100 Hz and 120 BPM add about 0.02322.
    time.projectTimeMusic += frames / time.sampleRate * time.tempo / 60.0;
    // Bar length in quarter notes, e.g. 6/8 gives 3. The loop moves the bar start forward by whole
    // bars.
    const double barLength = 4.0 * time.timeSigNumerator / time.timeSigDenominator;
    if (barLength > 0.0 && std::isfinite(time.projectTimeMusic))
        while (time.projectTimeMusic - time.barPositionMusic >= barLength)
            time.barPositionMusic += barLength;
}

void fillTransport(TransportRecord& t, const HostTime& time)
{
    t.contextValid = true;
    t.transportPlaying = time.playing;
    t.cycleActive = time.cycleActive;
    t.projectTimeMusicValid = time.musicValid;
    t.barPositionValid = time.barValid;
    t.tempoValid = time.tempoValid;
    t.tempo = t.tempoValid ? time.tempo : 120.0;
    t.timeSigNumerator = time.timeSigNumerator;
    t.timeSigDenominator = time.timeSigDenominator;
    t.projectTimeSamples = time.projectTimeSamples;
    t.continuousTimeSamples = time.continuousTimeSamples;
    t.systemTime = time.systemTime;
    t.barPositionMusic = t.barPositionValid ? time.barPositionMusic : 0.0;
    t.projectTimeMusic = t.projectTimeMusicValid ? time.projectTimeMusic : 0.0;
    t.sampleRate = time.sampleRate;
    t.samplesPerBeat = t.tempo == 0.0 ? 22050.0 : t.sampleRate * 60.0 / t.tempo;
    t.cycleStartMusic = time.cycleStartMusic;
    t.cycleEndMusic = time.cycleEndMusic;
}
