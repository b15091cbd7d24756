/*
 * Stereo flanger: each channel writes its input plus scaled feedback into its own 2048-sample ring
 * and reads it back at a delay swept by a parabolic LFO, and the output is the dry input minus the
 * delayed signal. Each setter stores one knob and updateParam turns all five knobs into new
 * targets. process glides six smoothers toward those targets sample by sample. init clears the
 * lines and the LFO.
 */
#include "effects/flanger.h"

#include <cmath>
#include <cstring>

namespace {

float clampUnit(float v)
{
    return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;
}

} // namespace

// The arrays are value-initialised to zero; init then sets the default knobs and every derived
// value.
Flanger::Flanger()
    : lineL(new float[kLineSize]()), lineR(new float[kLineSize]())
{
    init(44100.0);
}

void Flanger::init(double newSampleRate)
{
    // NaN, infinite, zero or negative rates fall back to 44100, so the increment's division never
    // uses a bad rate.
    sampleRate = std::isfinite(newSampleRate) && newSampleRate > 0.0 ? newSampleRate : 44100.0;
    rateKnob = 0.2f;
    delayKnob = 0.1f;
    mixKnob = 0.47f;
    feedbackKnob = 0.9f;
    depthKnob = 1.0f;
    const float rateHz = static_cast<float>(sampleRate);
    incrementSmooth.init(40.0f, rateHz);
    sweepSmooth.init(40.0f, rateHz);
    offsetSmooth.init(40.0f, rateHz);
    wetSmooth.init(40.0f, rateHz);
    drySmooth.init(40.0f, rateHz);
    feedbackSmooth.init(40.0f, rateHz);
    std::memset(lineL.get(), 0, sizeof(float) * kLineSize);
    std::memset(lineR.get(), 0, sizeof(float) * kLineSize);
    writeIndex = 0;
    phase = 0.0f;
    lastL = 0.0f;
    lastR = 0.0f;
    updateParam();
}

void Flanger::updateParam()
{
    const double rate = clampUnit(rateKnob);
    const double delay = clampUnit(delayKnob);
    const double mix = clampUnit(mixKnob);
    const double feedback = clampUnit(feedbackKnob);
    const double depth = clampUnit(depthKnob);

    // The phase runs over -1..1, two units per LFO period.
    increment = static_cast<float>(2.0 * std::pow(10.0, 3.0 * rate - 2.0) / sampleRate);
    // Below 0.01 the LFO is frozen at phase 0, where the parabola gives its longest delay, sweep
    // plus offset.
    if (rate < 0.01)
    {
        increment = 0.0f;
        phase = 0.0f;
    }
    // base runs from 0.275 to 1, so the widest delay is 151.25 samples at delay 0 and 2000 at
    // delay 1; depth splits it between the swept part and the fixed floor.
    const double base = 0.725 * delay + 0.275;
    const double widest = 2000.0 * base * base;
    sweep = static_cast<float>(widest * depth);
    offset = static_cast<float>(widest * (1.0 - depth));
    dry = static_cast<float>(1.0 - mix);
    wet = static_cast<float>(0.82 * mix);
    // Reduces to -0.95 * feedback: 0 gives no feedback and the default 0.9 gives -0.855.
    feedbackGain = static_cast<float>((1.0 - feedback) * 0.5 * 1.9 - 0.95);
}

void Flanger::process(float** in, float** out, int count)
{
    const float* in0 = in[0];
    const float* in1 = in[1];
    float* out0 = out[0];
    float* out1 = out[1];
    float* const left = lineL.get();
    float* const right = lineR.get();

    // Targets are read once per block; the smoothers carry them over sample by sample.
    const float incTarget = increment;
    const float sweepTarget = sweep;
    const float wetTarget = wet;
    const float dryTarget = dry;
    const float offsetTarget = offset;
    const float feedbackTarget = feedbackGain;

    float ph = phase;
    float fbL = lastL;
    float fbR = lastR;
    int w = writeIndex;
    for (int i = 0; i < count; ++i)
    {
        const float inc = incrementSmooth.process(incTarget);
        const float sw = sweepSmooth.process(sweepTarget);
        const float wt = wetSmooth.process(wetTarget);
        const float dr = drySmooth.process(dryTarget);
        const float off = offsetSmooth.process(offsetTarget);
        const float fg = feedbackSmooth.process(feedbackTarget);

        ph += inc;
        if (ph > 1.0f)
            ph -= 2.0f;

        const float x0 = in0[i];
        const float x1 = in1[i];
        // The write index moves downwards, so w + n is the sample written n steps ago; the second
        // tap at n + 1 is at most 2001 back and stays inside the mask.
        w = (w - 1) & kMask;
        left[w] = fbL * fg + x0;
        right[w] = fbR * fg + x1;

        // 1 - ph² is 1 at phase 0 and 0 at phase ±1, so the delay swings between offset and offset
        // + sweep.
        const float v = sw * (1.0f - ph * ph) + off;
        const int n = static_cast<int>(v);
        const float frac = v - static_cast<float>(n);
        const int a = (w + n) & kMask;
        const int b = (w + n + 1) & kMask;
        fbL = left[a] + (left[b] - left[a]) * frac;
        fbR = right[a] + (right[b] - right[a]) * frac;

        // The delayed value is subtracted here and also becomes the next sample's feedback.
        out0[i] = x0 * dr - wt * fbL;
        out1[i] = x1 * dr - wt * fbR;
    }
    // Once the left feedback has decayed this far, both residues are flushed, so a silent input
    // leaves the stored feedback at exactly zero.
    if (std::fabs(fbL) <= 1e-10f)
    {
        fbL = 0.0f;
        fbR = 0.0f;
    }
    phase = ph;
    lastL = fbL;
    lastR = fbR;
    writeIndex = w;
}
