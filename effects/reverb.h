#pragma once

#include <cstdint>
#include <vector>

#include "effects/dsp/wide_vectors.h"
#include "engine/param_smooth.h"

// Smallest m >= n that no k in 2..sqrt(m) divides; 0 and 1 both give 1. Prime line
// lengths keep the echoes of the comb and allpass lines from piling up on common
// multiples.
int32_t reverbNextPrime(int32_t n);

// Exponential taper of the REVERB controls: (e^(ln 20 * v) - 1) / 19, so 0 -> 0, 1 -> 1
// and most of the travel sits in the quiet end.
float reverbMap(float v);

// Slow random triangle r used to wander a comb line's read position: at each turn
// (r >= 1 or r <= 0) a new slope of 1/D toward the other end is drawn, D from 22188 to
// 44956 samples; z = (z * kA + r) * kG then follows r through a gentle one-pole smoother.
// The draws use the Park-Miller multiplier 16807 with plain 32-bit wrap-around.
struct RandomRamp
{
    static constexpr float kA = 5000.0f;
    static constexpr float kG = 1.9996e-4f;

    uint32_t seed = 1;
    float r = 0.0f;
    float s = 0.0f;
    float z = 0.0f;

    uint32_t nextSeed()
    {
        seed *= 16807u;
        return seed;
    }

    // Length in samples of the next rise or fall.
    float draw()
    {
        const float u = static_cast<float>(nextSeed() & 0x7FFFFFFFu) * 4.656612873077393e-10f;
        return static_cast<float>(static_cast<int32_t>(u * 22768.0f)) + 22188.0f;
    }
};

// Two cascaded one-pole/one-zero low-pass stages tuned with the cheap polynomial of a
// well-known digital Moog ladder approximation (after Stilson and Smith, 1996): unity gain at DC, a zero at Nyquist, and a corner
// that rises with the parameter. Coefficients are recomputed only when the parameter
// moves.
struct ReverbToneFilter
{
    float cached = -1.0f;
    float rateFactor = 1.0f;
    float f = 0.0f;
    float k = 0.0f;
    float p = 0.0f;
    float x1 = 0.0f;
    float s1 = 0.0f;
    float s1p = 0.0f;
    float s2 = 0.0f;

    void setParameter(float q)
    {
        if (q == cached)
            return;
        cached = q;
        const float c = q * rateFactor;
        f = c * c;
        k = 3.6f * f - f * (1.6f * f) - 1.0f;
        p = (k + 1.0f) * 0.5f;
    }

    float process(float x)
    {
        const float s1new = (x1 + x) * p - k * s1;
        x1 = x;
        s2 = (s1p + s1new) * p - k * s2;
        s1 = s1new;
        s1p = s1new;
        return s2;
    }

    void clear() { x1 = s1 = s1p = s2 = 0.0f; }
};

// A view of one feedback delay line, read through a first-order allpass interpolator so
// the slowly moving read position neither clicks nor dulls the highs.
struct ReverbCombLine
{
    float* buffer = nullptr;
    int32_t length = 0;
    int32_t write = 0;
    float y = 0.0f;
};

// Schroeder allpass diffuser with a fixed gain.
struct ReverbAllpass
{
    static constexpr float kGain = 0.68f;

    float* buffer = nullptr;
    int32_t length = 0;
    int32_t position = 0;
};

// The REVERB tank for one integer sample rate: a mono feed, tone shaping, four modulated
// comb lines per side summed with alternating signs, then five allpasses per side. All
// lines live in one allocation made by the constructor; nothing allocates afterwards.
// The eight comb lines and their modulators are stored as parallel arrays (left lines
// 0..3, then right lines 0..3) so that one sample of all eight runs side by side.
class Reverb3
{
public:
    static constexpr int kCombs = 4;
    static constexpr int kLines = 2 * kCombs;
    static constexpr int kDiffusers = 5;

    explicit Reverb3(int sampleRate = 44100);
    Reverb3(Reverb3&&) = default;
    Reverb3& operator=(Reverb3&&) = default;
    Reverb3(const Reverb3&) = delete;
    Reverb3& operator=(const Reverb3&) = delete;

    // One stereo sample in, fully wet stereo sample out.
    void process(float* left, float* right);

    // Zeroes the input delay, every line and diffuser memory and the tone filter state.
    // Write positions, interpolation memories, modulators and coefficients stay.
    void clear();

    int sampleRate() const { return rate; }
    ReverbCombLine combLeft(int l) const { return line(l); }
    ReverbCombLine combRight(int l) const { return line(kCombs + l); }
    const ReverbAllpass& diffuserLeft(int k) const { return diffusers[0][k]; }
    const ReverbAllpass& diffuserRight(int k) const { return diffusers[1][k]; }
    RandomRamp modulator(int side, int l) const
    {
        const int k = side * kCombs + l;
        RandomRamp m;
        m.seed = modSeed[k];
        m.r = modR[k];
        m.s = modS[k];
        m.z = modZ[k];
        return m;
    }
    const ReverbToneFilter& toneFilterA() const { return toneA; }
    const ReverbToneFilter& toneFilterB() const { return toneB; }
    float feedback() const { return static_cast<float>(static_cast<double>(size) * 0.954); }

    float size = 0.5f;
    float loCut = 0.0f;
    float hiCut = 1.0f;

private:
    friend class ReverbEngine;

    // The tone coefficients only change between blocks; a block routine calls this once,
    // then works in runs: beginRun gives the number of samples (at most maxSamples)
    // before any line or diffuser wraps, processSample(left, right, j) handles sample j
    // of the run, and endRun advances every position past it.
    void prepareBlock()
    {
        toneA.setParameter(loCut);
        toneB.setParameter(hiCut);
    }
    int beginRun(int maxSamples);
    void endRun(int samples);
    void processSample(float& left, float& right, int j); // inlined in reverb.cpp
    // processSample in two halves: the comb lines of sample j, whose sums (left, right)
    // go to sums[0..1], then the diffusers of four samples j..j+3 at once, on their comb
    // sums left[0..3] and right[0..3] in place. The second needs no diffuser shorter than
    // four samples (shortDiffusers false); the lines are never that short at usable rates.
    void combSample(float left, float right, int j, float* sums); // inlined in reverb.cpp
    void diffuseFour(float* left, float* right, int j); // inlined in reverb.cpp
    bool shortDiffusers = false;

    ReverbCombLine line(int k) const { return {lineBuffer[k], lineLength[k], lineWrite[k], lineY[k]}; }
    void drawSlopes(int first, int mask);

    alignas(16) int32_t lineLength[kLines] = {};
    alignas(16) int32_t lineWrite[kLines] = {};
    alignas(16) float lineSpan[kLines] = {}; // length - 2, the usable part of a line
    alignas(16) float lineY[kLines] = {};
    alignas(16) float modR[kLines] = {};
    alignas(16) float modS[kLines] = {};
    alignas(16) float modZ[kLines] = {};
    uint32_t modSeed[kLines] = {};
    float* lineBuffer[kLines] = {};
    float* runWrite[kLines] = {}; // write position of each line at the start of the run
    float* runDiffuser[2][kDiffusers] = {};
    int rate = 44100;
    float previousInput = 0.0f;
    ReverbToneFilter toneA;
    ReverbToneFilter toneB;
    ReverbAllpass diffusers[2][kDiffusers];
    std::vector<float> memory;
};

// The REVERB effect: smoothed dry and wet gains around the tank, with a faint noise floor
// that keeps the recursive lines out of subnormal arithmetic.
class ReverbEngine
{
public:
    static constexpr float kSmoothMs = 30.0f;

    ReverbEngine();

    // Main thread, audio stopped. Builds a new tank for the rate (truncated to an
    // integer) and restarts the gains from 0. Allocates.
    void prepare(double sampleRate);

    // Audio thread. Normalized control values; anything outside 0..1 (or not a number)
    // is held to the nearest end so the tank stays stable.
    void setDry(float v);
    void setWet(float v);
    void setSize(float v);
    void setLoCut(float v);
    void setHiCut(float v);

    // Audio thread: clears the tail (see Reverb3::clear). No allocation.
    void clear() { tank.clear(); }

    // Audio thread. In place; both pointers may name the same buffer.
    void process(float* ch0, float* ch1, int numSamples);

    float dryTarget = 1.0f;
    float wetTarget = 0.0f;
    float sizeRaw = 0.5f;
    float loCutRaw = 0.0f;
    float hiCutRaw = 1.0f;
    float width = 1.0f;
    CParamSmooth drySmooth{kSmoothMs, 44100.0f};
    CParamSmooth wetSmooth{kSmoothMs, 44100.0f};
    RandomRamp noise;
    Reverb3 tank{44100};

    // process uses the 256-bit era's three-operand encodings where the processor has
    // them; this keeps it on the baseline ones, so a test can compare the two.
    void useBaselineVectors() { wideVectors = false; }

private:
    void processBlock(float* ch0, float* ch1, int numSamples); // inlined in reverb.cpp
    TESSARO_WIDE void processWide(float* ch0, float* ch1, int numSamples);
    void processBaseline(float* ch0, float* ch1, int numSamples);

    bool wideVectors = false; // checked at construction; both paths give the same bits
};
