#pragma once

// Helpers the effect tests share: test signals, running the engine over whole buffers
// block by block, and the host's side of the transport.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "engine/tessaro_fx.h"
#include "tests/support/tessaro_fx_test_access.h"

namespace effect_test {

// Uniform noise in [-amplitude, amplitude] from a seeded Mersenne Twister.
inline std::vector<float> noise(size_t n, unsigned seed, float amplitude = 1.0f)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> dist(-amplitude, amplitude);
    std::vector<float> v(n);
    for (auto& x : v)
        x = dist(rng);
    return v;
}

// White noise from a fixed linear congruential generator, so every run sees the same
// signal; full scale at amplitude 1.
inline std::vector<float> whiteNoise(size_t n, uint32_t seed, float amplitude = 1.0f)
{
    std::vector<float> out(n);
    for (float& x : out)
    {
        seed = seed * 1664525u + 1013904223u;
        x = amplitude * (static_cast<float>(seed >> 8) / 8388608.0f - 1.0f);
    }
    return out;
}

inline std::vector<float> sine(size_t n, double freqHz, double rate, float amplitude)
{
    std::vector<float> out(n);
    for (size_t i = 0; i < n; ++i)
        out[i] = amplitude * static_cast<float>(std::sin(2.0 * M_PI * freqHz * static_cast<double>(i) / rate));
    return out;
}

// Runs the engine in place over the whole of left and right, `block` samples at a time.
inline void runInPlace(TessaroFX& fx, std::vector<float>& left, std::vector<float>& right, int block)
{
    for (size_t done = 0; done < left.size(); done += static_cast<size_t>(block))
    {
        const int n = static_cast<int>(std::min(left.size() - done, static_cast<size_t>(block)));
        float* buffers[2] = {left.data() + done, right.data() + done};
        fx.process(buffers, buffers, n);
    }
}

// Runs the engine from left and right into outL and outR (already as long as the input),
// `block` samples at a time.
inline void runInto(TessaroFX& fx, std::vector<float>& left, std::vector<float>& right, std::vector<float>& outL,
                    std::vector<float>& outR, int block)
{
    for (size_t done = 0; done < left.size(); done += static_cast<size_t>(block))
    {
        const int n = static_cast<int>(std::min(left.size() - done, static_cast<size_t>(block)));
        float* in[2] = {left.data() + done, right.data() + done};
        float* out[2] = {outL.data() + done, outR.data() + done};
        fx.process(in, out, n);
    }
}

// Drives the real engine, resumed at `rate`, in place on stereo buffers.
struct EngineRig
{
    explicit EngineRig(double rate, int maxBlock = 512) : fx(std::make_unique<TessaroFX>()), block(maxBlock)
    {
        fx->resume(rate, maxBlock);
        editTransport(*fx, [&](TransportRecord& t) { t.sampleRate = rate; });
    }

    void select(int effect) { fx->setParameter(kFx1Id, effect / 18.0); }

    void run(std::vector<float>& left, std::vector<float>& right) { runInPlace(*fx, left, right, block); }

    void runSilence(size_t n)
    {
        std::vector<float> left(n, 0.0f);
        std::vector<float> right(n, 0.0f);
        run(left, right);
    }

    std::unique_ptr<TessaroFX> fx;
    int block;
};

// Runs la and ra through a channel pair's processPair and lb and rb through two other
// channels one at a time, in blocks of `block`, so the two ways can be compared.
template <typename Channel>
void runPairAndSingles(Channel& pairL, Channel& pairR, Channel& singleL, Channel& singleR, std::vector<float>& la,
                       std::vector<float>& ra, std::vector<float>& lb, std::vector<float>& rb, int block)
{
    const int n = static_cast<int>(la.size());
    for (int done = 0; done < n; done += block)
    {
        Channel::processPair(pairL, pairR, la.data() + done, ra.data() + done, block);
        singleL.process(lb.data() + done, block);
        singleR.process(rb.data() + done, block);
    }
}

// The host's side of the transport: where it plays, how fast, and the cycle it loops.
struct HostClock
{
    explicit HostClock(double rate) : sampleRate(rate) {}

    // Fills the engine's transport record as the host's process context for the next
    // block, with the position `ppq` in quarter notes and a bar every four of them.
    void describe(TransportRecord& t, double ppq) const
    {
        t.contextValid = true;
        t.transportPlaying = playing;
        t.projectTimeMusicValid = true;
        t.projectTimeMusic = ppq;
        t.projectTimeSamples = hostSample;
        t.tempoValid = true;
        t.tempo = tempo;
        t.sampleRate = sampleRate;
        t.barPositionValid = true;
        t.barPositionMusic = std::floor(ppq / 4.0) * 4.0;
        t.cycleActive = cycle;
        t.cycleStartMusic = cycleStart;
        t.cycleEndMusic = cycleEnd;
    }

    // Moves on `n` samples while playing, jumping back to the cycle's start at its end.
    void advance(int n)
    {
        if (!playing)
            return;
        hostSample += n;
        const double beat = 60.0 * sampleRate / tempo;
        if (cycle && hostSample >= std::llround(cycleEnd * beat))
            hostSample -= std::llround((cycleEnd - cycleStart) * beat);
    }

    double sampleRate;
    double tempo = 120.0;
    bool playing = false;
    bool cycle = false;
    double cycleStart = 0.0;
    double cycleEnd = 0.0;
    int64_t hostSample = 0;
};

} // namespace effect_test
