#include <algorithm>
#include <cmath>

#include "engine/tessaro_fx.h"

namespace {

// Beat lengths outside this range come only from absurd tempos; holding them here keeps
// every slice at least one sample long and every slice length within 32-bit counts.
constexpr double kMinBeatLength = 16.0;
constexpr double kMaxBeatLength = 1e8;

float gateGain(double stepValue)
{
    if (!(stepValue > 0.0))
        return 0.0f;
    return stepValue < 1.0 ? static_cast<float>(stepValue) : 1.0f;
}

} // namespace

void TessaroFX::processGater(float** buffers, int n)
{
    if (n < 1)
        return;
    StepTrack& track = *sequencer.getTrackFifoStep(0);
    auto& fifo = track.getFifoStep();
    float* left = buffers[0];
    float* right = numOutputChannels > 1 && buffers[1] != buffers[0] ? buffers[1] : nullptr;

    // Locals for the smoother and the queue state: the compiler cannot tell the float
    // stores into the buffers from the smoother's own float, and would reload it.
    CParamSmooth smoother = gaterSmoother;
    float target = static_cast<float>(gateTarget);
    int32_t pending = track.fifoCount;
    // No step due and the smoother at its fixed point: every sample of the block gets
    // the gain it holds, as a sample-by-sample run would give it.
    if (pending == 0 && smoother.z * smoother.a + target * smoother.b == smoother.z)
    {
        const float g = smoother.z;
        for (int j = 0; j < n; ++j)
            left[j] *= g;
        if (right != nullptr)
            for (int j = 0; j < n; ++j)
                right[j] *= g;
        return;
    }
    int k = 0;
    int j = 0;
    while (j < n)
    {
        if (pending != 0 && k < StepTrack::kFifoSize && fifo[k].sampleOffset <= j)
        {
            --pending;
            gateTarget = gateGain(fifo[k].value);
            target = static_cast<float>(gateTarget);
            ++k;
        }
        // The target holds until the next message falls due (one message per sample).
        int end = n;
        if (pending != 0 && k < StepTrack::kFifoSize)
            end = static_cast<int>(std::clamp<int64_t>(fifo[k].sampleOffset, j + 1, n));
        if (target == 0.0f)
        {
            // The gain never goes below zero, so adding the target's +0 share changes
            // no bit: the closing gate is a plain decay.
            for (; j < end; ++j)
            {
                smoother.z = smoother.z * smoother.a;
                left[j] *= smoother.z;
                if (right != nullptr)
                    right[j] *= smoother.z;
            }
            continue;
        }
        for (; j < end; ++j)
        {
            const float g = smoother.process(target);
            left[j] *= g;
            if (right != nullptr)
                right[j] *= g;
        }
    }
    gaterSmoother = smoother;
    track.fifoCount = pending;

    // Taken one per sample, a block can end with messages left over (several posted in
    // one sample of a short block, or posted in an earlier, longer block). The producer
    // appends at fifoCount and we read from slot 0, so move them there, due at once,
    // rather than have them overwritten or wait for a block long enough to reach them.
    if (track.fifoCount > 0)
    {
        const int remaining = std::min<int>(track.fifoCount, StepTrack::kFifoSize - k);
        for (int i = 0; i < remaining; ++i)
        {
            fifo[i] = fifo[k + i];
            fifo[i].sampleOffset = 0;
        }
        track.fifoCount = remaining;
    }
}

void TessaroFX::setLoopSize(float lengthParam, int32_t sliceLength)
{
    Looper2& looper = rhythm.looper;
    const int mode = looperRangeMode(param(kLoopRange));
    looper.setLoopSize(looperLoopLength(lengthParam, mode, sliceLength, looper.loopSize));
}

// The looper's position in quarter notes: the host's while it plays, its own while the
// transport is stopped.
double TessaroFX::looperBeats(double spb)
{
    RhythmGroup& group = rhythm;
    if (stopPosition != group.lastStopPosition || spb != group.stopBeatLength)
    {
        group.stopAnchor = stopPosition;
        group.stopSamples = 0;
        group.stopBeatLength = spb;
    }
    return wasPlaying ? ppqPosition : stopPosition;
}

void TessaroFX::advanceStopPosition(int n)
{
    RhythmGroup& group = rhythm;
    group.stopSamples += n;
    stopPosition = group.stopAnchor + static_cast<double>(group.stopSamples) / group.stopBeatLength;
    group.lastStopPosition = stopPosition;
}

void TessaroFX::processLooper(float** buffers, int n)
{
    if (n < 1)
        return;
    RhythmGroup& group = rhythm;
    Looper2& looper = group.looper;
    LooperGrid& grid = group.grid;

    double spb = beatLength;
    if (!(spb >= kMinBeatLength))
        spb = kMinBeatLength;
    spb = std::min(spb, kMaxBeatLength);
    const double beats = looperBeats(spb);
    const int slices = looperSlicesPerBar(param(kLoopNbSlice));
    const double sliceLength = 4.0 * spb / slices;
    const double pos = beats * spb;
    const bool hostStill = beats == group.lastBeats && grid.placed && grid.slices == slices
                           && grid.sliceLength == sliceLength;
    if (!hostStill && !grid.follows(pos, sliceLength, slices))
        grid.place(pos, sliceLength, slices);
    group.lastBeats = beats;
    const auto sliceSamples = static_cast<int32_t>(sliceLength);

    float* left = buffers[0];
    float* right = buffers[1];
    for (int i = 0; i < n; ++i)
    {
        looper.record(left[i], right[i]);
        if (grid.trigger())
        {
            looperRestart = false;
            const int s = grid.sliceIndex;
            looperSlice.store(s, std::memory_order_relaxed);
            setLoopSize(param(kLoopSize1 + s), sliceSamples);
            looper.setGateSize(param(kLoopGate1 + s));
            looper.setLoopPos();
            looper.playLoop();
        }
        if (!looperRestart)
        {
            float l = left[i];
            float r = right[i];
            looper.processLoop(l, r);
            left[i] = l;
            // In a one-channel arrangement both entries name one buffer: left wins.
            if (right != left)
                right[i] = r;
        }
        grid.advance();
    }

    barCounter = grid.barCounter;
    sliceCounter = grid.sliceCounter();
    beatCounter = std::max(0.0, std::fmod(grid.barCounter, spb));
    advanceStopPosition(n);
}


void TessaroFX::constructRhythm()
{
    gateTarget = 0.5;
}

void TessaroFX::resumeRhythm(double /*previousRate*/)
{
    rhythm.looper.init(sampleRate);
}

void TessaroFX::setRhythmParameter(int id, double value)
{
    if (id >= kStepValue1 && id < kStepValue1 + kNumSteps)
        sequencer.getStepTrack(0)->setStepValue(id - kStepValue1, value);
}

void TessaroFX::resetRhythm(int index, bool /*selected*/)
{
    if (index == kGater)
        sequencer.getStepTrack(0)->resetStepFifo();
    else if (index == kLooper)
        looperRestart = true;
}

void TessaroFX::processRhythm(int index, float** buffers, int numSamples)
{
    if (index == kGater)
        processGater(buffers, numSamples);
    else if (index == kLooper)
        processLooper(buffers, numSamples);
}

void TessaroFX::rhythmTransportStarted()
{
    rhythm.looper.clear();
}
