/*
 * Helpers for engine tests. StereoBlock owns four equal-length buffers and runs one engine block
 * from the inputs into separate outputs. setPlaying rewrites the test transport record with a
 * valid, musically timed context.
 */
#pragma once

#include <cmath>
#include <vector>

#include "engine/tessaro_fx.h"
#include "tests/support/tessaro_fx_test_access.h"

// A stereo block the engine can process in place, with separate output buffers.
struct StereoBlock
{
    explicit StereoBlock(int n) : inL(n), inR(n), outL(n), outR(n) {}

    void fill(float left, float right)
    {
        std::fill(inL.begin(), inL.end(), left);
        std::fill(inR.begin(), inR.end(), right);
    }

    // The block length comes from the size of inL, so all four buffers must keep the length given
    // at construction.
    void process(TessaroFX& fx)
    {
        float* in[2] = {inL.data(), inR.data()};
        float* out[2] = {outL.data(), outR.data()};
        fx.process(in, out, static_cast<int>(inL.size()));
    }

    std::vector<float> inL, inR, outL, outR;
};

inline void setPlaying(TessaroFX& fx, bool playing, double ppq, int64_t samples, double tempo = 120.0,
                       double sampleRate = 44100.0)
{
    // Sets both validity flags, so the engine sees a context with musical time; tempo and sample
    // rate default to 120 and 44100.
    editTransport(fx, [&](TransportRecord& t) {
        t.contextValid = true;
        t.transportPlaying = playing;
        t.projectTimeMusicValid = true;
        t.projectTimeMusic = ppq;
        t.projectTimeSamples = samples;
        t.tempo = tempo;
        t.sampleRate = sampleRate;
    });
}
