#include "engine/step_sequencer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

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

namespace {

// The playhead moves by repeated additions of one increment, and events depend on the
// exact sums. Within one binade every sum rounds to the same grid, so there the sum after
// k additions is exactly x + k * d, with d the increment as that grid rounds it; runs
// inside a binade can then be taken with one multiplication instead of k additions. Not
// when the increment falls exactly halfway between grid points: the rounding would then
// depend on x itself.
struct Stride
{
    double d = 0.0;
    int64_t room = 0; // additions that keep x below the top of its binade
};

Stride strideOf(double x, double inc, int64_t cap)
{
    Stride s;
    // Far from the ends of the range, so the grid step below is a normal number.
    if (!(x >= 0x1p-900) || !(x < 0x1p900) || !(inc > 0.0))
        return s;
    // The binade's lower end: x with its fraction bits cleared.
    uint64_t bits = 0;
    std::memcpy(&bits, &x, sizeof bits);
    bits &= 0x7ff0000000000000ull;
    double bottom = 0.0;
    std::memcpy(&bottom, &bits, sizeof bottom);
    const double top = 2.0 * bottom;
    const double q = inc / (bottom * 0x1p-52);
    if (q - std::floor(q) == 0.5)
        return s;
    const double d = (x + inc) - x;
    if (!(d > 0.0) || !(x + d < top))
        return s;
    // Every x + k * d below top is exact, so these comparisons are too.
    const double estimate = std::floor((top - x) / d);
    int64_t k = estimate < static_cast<double>(cap) ? static_cast<int64_t>(estimate) : cap;
    while (k > 0 && x + static_cast<double>(k) * d >= top)
        --k;
    while (k < cap && x + static_cast<double>(k + 1) * d < top)
        ++k;
    s.d = d;
    s.room = k;
    return s;
}

// The number of additions of d (at most room) after which x + k * d first reaches limit;
// room + 1 when it does not within room. x is below limit.
int64_t additionsToReach(double x, double d, double limit, int64_t room)
{
    const double estimate = std::ceil((limit - x) / d);
    int64_t k = estimate >= 1.0 ? (estimate < static_cast<double>(room + 1) ? static_cast<int64_t>(estimate) : room + 1)
                                : 1;
    while (k > 1 && x + static_cast<double>(k - 1) * d >= limit)
        --k;
    while (k <= room && x + static_cast<double>(k) * d < limit)
        ++k;
    return k;
}

} // namespace

void StepTrack::runFrom(Run& run, double x, double inc, double limit)
{
    if (run.known && run.x == x && run.inc == inc && run.limit == limit)
        return;
    // Not capped by the block, so the next blocks can go on with what is left of it.
    constexpr int64_t kUncapped = int64_t{1} << 62;
    const Stride stride = strideOf(x, inc, kUncapped);
    run = Run{x, inc, limit, stride.d, stride.room,
              stride.room > 0 ? additionsToReach(x, stride.d, limit, stride.room) : 0, true};
}

void StepTrack::process(int numSamples)
{
    const double inc = 1.0 / samplesPerBeat;
    const double patternLength = nbSteps * stepLength;
    stepChanged = false;
    int i = 0;
    while (i < numSamples)
    {
        // Run up to the next sample at which anything can happen, with the same sums a
        // plain per-sample loop makes, so every event lands on the same sample.
        const double nextStart = currentStep < nbSteps ? steps[currentStep].startPosition : patternLength;
        const double limit = nextStart < patternLength ? nextStart : patternLength;
        while (i < numSamples && patternPosition < limit && stepPhase < stepLength)
        {
            const int64_t cap = numSamples - i;
            runFrom(positionRun, patternPosition, inc, limit);
            runFrom(phaseRun, stepPhase, inc, stepLength);
            int64_t run = std::min({cap, positionRun.room, phaseRun.room});
            if (run > 0)
            {
                // Capping the reach by the block instead would give the same run: it is
                // never longer than the block.
                run = std::min({run, positionRun.reach, phaseRun.reach});
                patternPosition += static_cast<double>(run) * positionRun.d;
                stepPhase += static_cast<double>(run) * phaseRun.d;
                // Inside the binade the sums are exact, so what is left shrinks by the run.
                for (Run* r : {&positionRun, &phaseRun})
                {
                    r->room -= run;
                    r->reach -= run;
                }
                positionRun.x = patternPosition;
                phaseRun.x = stepPhase;
                i += static_cast<int>(run);
                continue;
            }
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
