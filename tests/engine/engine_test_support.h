#pragma once

#include <cmath>
#include <vector>

#include "engine/tessaro_fx.h"

// A stereo block the engine can process in place, with separate output buffers.
struct StereoBlock
{
    explicit StereoBlock(int n) : inL(n), inR(n), outL(n), outR(n) {}

    void fill(float left, float right)
    {
        std::fill(inL.begin(), inL.end(), left);
        std::fill(inR.begin(), inR.end(), right);
    }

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
    fx.transport.contextValid = true;
    fx.transport.transportPlaying = playing;
    fx.transport.projectTimeMusicValid = true;
    fx.transport.projectTimeMusic = ppq;
    fx.transport.projectTimeSamples = samples;
    fx.transport.tempo = tempo;
    fx.transport.sampleRate = sampleRate;
}
