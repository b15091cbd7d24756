#include "effects/gater_fx.h"

#include <algorithm>

#include "engine/step_sequencer.h"

namespace {

float gateGain(double stepValue)
{
    if (!(stepValue > 0.0))
        return 0.0f;
    return stepValue < 1.0 ? static_cast<float>(stepValue) : 1.0f;
}

} // namespace

void GaterFx::prepare(const EffectContext& c, double /*previousRate*/)
{
    smoother.init(12.0f, static_cast<float>(c.sampleRate));
}

void GaterFx::setParameter(int id, double value, const EffectContext& c)
{
    if (c.sequencer != nullptr && id >= kStepValue1 && id < kStepValue1 + kNumSteps)
        c.sequencer->getStepTrack(0)->setStepValue(id - kStepValue1, value);
}

void GaterFx::reset(bool /*selected*/, const EffectContext& c)
{
    if (c.sequencer != nullptr)
        c.sequencer->getStepTrack(0)->resetStepFifo();
}

void GaterFx::process(float** buffers, int n, const EffectContext& c)
{
    if (n < 1 || c.sequencer == nullptr)
        return;
    StepTrack& track = *c.sequencer->getTrackFifoStep(0);
    auto& fifo = track.getFifoStep();
    float* left = buffers[0];
    float* right = c.channels > 1 && buffers[1] != buffers[0] ? buffers[1] : nullptr;

    // Locals for the smoother and the queue state: the compiler cannot tell the float
    // stores into the buffers from the smoother's own float, and would reload it.
    CParamSmooth gain = smoother;
    float target = static_cast<float>(gateTarget);
    int32_t pending = track.fifoCount;
    // No step due and the smoother at its fixed point: every sample of the block gets
    // the gain it holds, as a sample-by-sample run would give it.
    if (pending == 0 && gain.z * gain.a + target * gain.b == gain.z)
    {
        const float g = gain.z;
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
                gain.z = gain.z * gain.a;
                left[j] *= gain.z;
                if (right != nullptr)
                    right[j] *= gain.z;
            }
            continue;
        }
        for (; j < end; ++j)
        {
            const float g = gain.process(target);
            left[j] *= g;
            if (right != nullptr)
                right[j] *= g;
        }
    }
    smoother = gain;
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
