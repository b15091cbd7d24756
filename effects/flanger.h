#pragma once

#include <array>
#include <memory>

#include "engine/param_smooth.h"

// Flanger: a parabolic LFO sweeps one short delay per channel with negative feedback, and
// the delayed signal is subtracted from the dry one. The delay never exceeds 2000
// samples whatever the sample rate, so the 2048-sample lines are indexed with a mask.
class Flanger
{
public:
    static constexpr int kLineSize = 2048;
    static constexpr int kMask = kLineSize - 1;

    // Allocates the lines and prepares for 44100 Hz, so a block before the first init is safe.
    Flanger();

    // Main thread, audio stopped: clears lines and LFO, restarts the 40 ms smoothers.
    void init(double sampleRate);

    // Normalised values, clamped to 0..1 where they are used: rate (LFO 10^(3v-2) Hz,
    // stopped below 0.01), delay, dry/wet, feedback, depth. Each call recomputes every
    // derived value (a pow per call: once per block, not per sample).
    void setRate(float value) { setKnob(rateKnob, value); }
    void setDelay(float value) { setKnob(delayKnob, value); }
    void setMix(float value) { setKnob(mixKnob, value); }
    void setFeedback(float value) { setKnob(feedbackKnob, value); }
    void setDepth(float value) { setKnob(depthKnob, value); }

    // In place is allowed; in[1] may equal in[0] (one channel).
    void process(float** in, float** out, int count);

    double sampleRate = 44100.0;
    float rateKnob = 0.0f;
    float delayKnob = 0.0f;
    float mixKnob = 0.0f;
    float feedbackKnob = 0.0f;
    float depthKnob = 0.0f;
    float increment = 0.0f;
    float sweep = 0.0f;
    float offset = 0.0f;
    float wet = 0.0f;
    float dry = 1.0f;
    float feedbackGain = 0.0f;
    float phase = 0.0f;
    float lastL = 0.0f;
    float lastR = 0.0f;
    int writeIndex = 0;
    CParamSmooth incrementSmooth{40.0f, 44100.0f};
    CParamSmooth sweepSmooth{40.0f, 44100.0f};
    CParamSmooth offsetSmooth{40.0f, 44100.0f};
    CParamSmooth wetSmooth{40.0f, 44100.0f};
    CParamSmooth drySmooth{40.0f, 44100.0f};
    CParamSmooth feedbackSmooth{40.0f, 44100.0f};
    std::unique_ptr<float[]> lineL;
    std::unique_ptr<float[]> lineR;

private:
    void setKnob(float& knob, float value)
    {
        knob = value;
        updateParam();
    }
    void updateParam();
};
