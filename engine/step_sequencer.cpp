#include "engine/step_sequencer.h"

#include <cmath>

StepTrack::StepTrack()
{
    setNbStep(32);
}

void StepTrack::setNbStep(int n)
{
    if (n < 1)
        n = 1;
    steps.assign(static_cast<size_t>(n), Step2{});
    for (int i = 0; i < n; ++i)
    {
        steps[i].index = i;
        steps[i].startPosition = i * 4.0 / n;
        steps[i].value = 0.5;
        steps[i].defaultValue = defaultValue;
    }
    nbSteps = n;
    stepLength = 4.0 / n;
    if (currentStep > nbSteps)
        currentStep = nbSteps;
}

Step2* StepTrack::getStep(int i)
{
    if (i < 0 || i >= nbSteps)
        return nullptr;
    return &steps[i];
}

void StepTrack::setStepValue(int i, double v)
{
    if (Step2* step = getStep(i))
        step->value = v;
}

void StepTrack::process(int numSamples)
{
    const double inc = 1.0 / samplesPerBeat;
    const double patternLength = nbSteps * stepLength;
    stepChanged = false;
    int i = 0;
    while (i < numSamples)
    {
        // Run up to the next sample at which anything can happen; the additions are the
        // same ones a plain per-sample loop makes, so every event lands on the same sample.
        const double nextStart = currentStep < nbSteps ? steps[currentStep].startPosition : patternLength;
        const double limit = nextStart < patternLength ? nextStart : patternLength;
        while (i < numSamples && patternPosition < limit && stepPhase < stepLength)
        {
            patternPosition += inc;
            stepPhase += inc;
            ++i;
        }
        if (i >= numSamples)
            break;

        if (patternPosition >= patternLength)
        {
            currentStep = 0;
            patternPosition -= patternLength;
        }
        if (stepPhase >= stepLength)
        {
            stepPhase -= stepLength;
            stepChanged = true;
        }
        while (currentStep < nbSteps && patternPosition >= steps[currentStep].startPosition)
        {
            steps[currentStep].sampleOffset = i;
            addStepMsg(&steps[currentStep]);
            ++currentStep;
        }
        patternPosition += inc;
        stepPhase += inc;
        ++i;
    }
}

void StepTrack::play(double ppq)
{
    const double patternLength = nbSteps * stepLength;
    patternPosition = std::fmod(ppq, patternLength);
    // fmod keeps the sign of a negative position; a playhead before the pattern start
    // would post nothing until it wrapped, so fold it into the bar.
    if (patternPosition < 0.0)
        patternPosition += patternLength;
    if (!(patternPosition >= 0.0 && patternPosition < patternLength))
        patternPosition = 0.0;
    currentStep = static_cast<int32_t>(patternPosition / stepLength);
    if (currentStep > nbSteps)
        currentStep = nbSteps;
}

void StepTrack::addStepMsg(Step2* step)
{
    if (step == nullptr || muteMessages)
        return;
    const int32_t w = fifoCount;
    int32_t next = w + 1;
    if (next >= kFifoSize)
        next = 0;
    if (next == fifoRead)
    {
        fifoOverflow = true;
        return;
    }
    fifo[w] = StepMessage{step->value, step->index, step->sampleOffset};
    fifoCount = next;
}

void StepTrack::resetStepFifo()
{
    fifo.fill(StepMessage{});
    fifoCount = 0;
    fifoRead = 0;
    fifoOverflow = false;
}

namespace {

bool sameTiming(const StepTrack& a, const StepTrack& b)
{
    return a.nbSteps == b.nbSteps && a.stepLength == b.stepLength && a.samplesPerBeat == b.samplesPerBeat
           && a.patternPosition == b.patternPosition && a.stepPhase == b.stepPhase && a.currentStep == b.currentStep;
}

} // namespace

void StepSequencer::process(int numSamples)
{
    // Muted tracks that keep time with the first one would compute exactly what it
    // computes; copying its timing after the block spares three per-sample loops.
    std::array<bool, kNbTracks> follows{};
    for (int t = 1; t < nbTracks; ++t)
        follows[t] = tracks[t].muteMessages && sameTiming(tracks[t], tracks[0]);
    tracks[0].process(numSamples);
    for (int t = 1; t < nbTracks; ++t)
    {
        StepTrack& track = tracks[t];
        if (!follows[t])
        {
            track.process(numSamples);
            continue;
        }
        track.patternPosition = tracks[0].patternPosition;
        track.stepPhase = tracks[0].stepPhase;
        track.currentStep = tracks[0].currentStep;
        track.stepChanged = tracks[0].stepChanged;
    }
}

void StepSequencer::play(double ppq)
{
    for (auto& track : tracks)
        track.play(ppq);
}

void StepSequencer::updateTempo(double tempo, double sampleRate)
{
    if (!(tempo > 0.0) || !(sampleRate > 0.0))
        return;
    for (auto& track : tracks)
        track.samplesPerBeat = sampleRate * 60.0 / tempo;
}

StepTrack* StepSequencer::getStepTrack(int i)
{
    if (i < 0 || i >= nbTracks)
        return nullptr;
    return &tracks[i];
}
