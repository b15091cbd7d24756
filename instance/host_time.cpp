#include "instance/host_time.h"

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
