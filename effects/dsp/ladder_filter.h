#pragma once

#include <algorithm>
#include <cstring>

// Four-pole transistor-ladder filter (the Moog 24 dB topology) with low-pass and band-pass
// taps. Four one-pole stages in series, the last one fed back inverted for resonance, and a
// tanh-shaped saturation where the input and the feedback meet.
//
// The stages are trapezoidal (topology-preserving) one-poles and the feedback loop is
// solved without a unit delay, after V. Zavalishin, "The Art of VA Filter Design", ch. 5,
// so the tuning holds up to the top of the band and the loop stays stable at any rate.
// The saturation is applied to the solved loop input, the usual cheap approximation of
// the nonlinear ladder; since every stage is a stable low-pass fed by a signal within
// [-1, 1], the output stays bounded whatever the settings and the input. Every stage
// output is written directly in terms of that input (y_i = G^i u + S_i), so the loop
// carried from one sample to the next is short.
//
// The modes mix the stage outputs as the multimode ladder does (Oberheim Xpander table):
// LP24 takes the fourth stage, BP24 = 4 (y2 - 2 y3 + y4), a 12 dB/oct slope on each side
// with unity gain at the corner when resonance is low.
class LadderFilter
{
public:
    enum class FilterMode { kLp24, kBp24 };

    // Everything Process needs from the settings; a caller that sweeps the corner on every
    // sample can compute these ahead and share them between the filters of a pair.
    struct Coefficients
    {
        float g = 0.0f; // one-pole gain G = w / (1 + w), w = tan(pi fc / fs)
        float g2 = 0.0f;
        float g3 = 0.0f;
        float g4 = 0.0f;
        float h = 1.0f; // 1 - G
        // Loop input before the saturation, pre-scaled by its 2/3 (see softClip):
        // drive x (1 + k x compensation) / (1 + k G^4) for the input and k / (1 + k G^4)
        // times each state's weight in the last stage's output for the feedback.
        float inputGain = 2.0f / 3.0f;
        float feedback[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        float outputGain = 1.0f; // 1 / drive
    };

    // Main thread. Clears the state and restores the defaults: 1 kHz, resonance 0,
    // drive 1, LP24.
    void Init(float sampleRate);
    void Reset();

    // Audio thread. Corner in Hz, kept within 5 Hz .. 0.49 x sample rate, since the
    // trapezoidal prewarp has its pole at Nyquist.
    void SetFreq(float newFreqHz)
    {
        newFreqHz = heldFreq(newFreqHz);
        if (newFreqHz == freqHz)
            return;
        freqHz = newFreqHz;
        updateCoefficients();
    }

    // Audio thread. 0..1; 1 would be the edge of self-oscillation, so values are kept
    // below 0.95.
    void SetRes(float newResonance)
    {
        newResonance = heldResonance(newResonance);
        if (newResonance == resonance)
            return;
        resonance = newResonance;
        updateCoefficients();
    }

    // What SetFreq and SetRes keep of a value.
    float heldFreq(float hz) const
    {
        const float top = 0.49f * sampleRate;
        if (!(hz >= 5.0f))
            return 5.0f;
        return hz > top ? top : hz;
    }
    static float heldResonance(float r)
    {
        if (!(r >= 0.0f))
            return 0.0f;
        return r > 0.95f ? 0.95f : r;
    }

    // Coefficients for a run of settings, one field per array (see Coefficients).
    static constexpr int kRows = 64;
    struct CoefficientRows
    {
        alignas(32) float g[kRows];
        alignas(32) float g2[kRows];
        alignas(32) float g3[kRows];
        alignas(32) float g4[kRows];
        alignas(32) float h[kRows];
        alignas(32) float inputGain[kRows];
        alignas(32) float feedback[4][kRows];
        float outputGain;

        Coefficients row(int i) const
        {
            return {g[i], g2[i], g3[i], g4[i], h[i], inputGain[i],
                    {feedback[0][i], feedback[1][i], feedback[2][i], feedback[3][i]}, outputGain};
        }
    };

    // The coefficients this filter would hold at corner freqHz[i] and resonance
    // resonance[i] (as SetFreq and SetRes keep them), for i < n (at most kRows, the arrays
    // readable up to the next multiple of eight), eight at a time with the same arithmetic.
    void coefficientsFor(const float* freqHzs, const float* resonances, int n, CoefficientRows& rows) const
    {
        for (int i = 0; i < n; i += 8)
        {
            Octet f, r;
            std::memcpy(&f, freqHzs + i, sizeof f);
            std::memcpy(&r, resonances + i, sizeof r);
            Octet g, g2, g3, g4, h, inputGain, feedback[4];
            coefficientsOf(f, r, sampleRate, drive, g, g2, g3, g4, h, inputGain, feedback);
            std::memcpy(rows.g + i, &g, sizeof g);
            std::memcpy(rows.g2 + i, &g2, sizeof g2);
            std::memcpy(rows.g3 + i, &g3, sizeof g3);
            std::memcpy(rows.g4 + i, &g4, sizeof g4);
            std::memcpy(rows.h + i, &h, sizeof h);
            std::memcpy(rows.inputGain + i, &inputGain, sizeof inputGain);
            for (int k = 0; k < 4; ++k)
                std::memcpy(rows.feedback[k] + i, &feedback[k], sizeof feedback[k]);
        }
        rows.outputGain = coefficients.outputGain;
    }

    // Input gain ahead of the saturation. The output is scaled back by the same amount,
    // so small signals keep their level and the drive only sets how early peaks round off.
    void SetInputDrive(float drive);
    void SetFilterMode(FilterMode newMode) { mode = newMode; }

    float Process(float in) { return Process(in, coefficients); }

    // One sample with coefficients taken from another filter of the same rate, drive and
    // mode (getCoefficients), computed for the same sample.
    float Process(float in, const Coefficients& c)
    {
        // Each trapezoidal stage is y = G x + (1 - G) s, so stage i gives G^i u + S_i,
        // where S_i gathers the states of stages 1..i, and the loop u = x - k y4 solves in
        // closed form before the saturation. A stage's next state is 2 y - s.
        const float b1 = c.h * state[0];
        const float b2 = c.h * state[1];
        const float b3 = c.h * state[2];
        const float b4 = c.h * state[3];
        const float s2 = c.g * b1 + b2;
        const float s3 = c.g2 * b1 + c.g * b2 + b3;
        const float s4 = c.g3 * b1 + c.g2 * b2 + c.g * b3 + b4;
        const float loop = (c.feedback[0] * state[0] + c.feedback[1] * state[1])
                           + (c.feedback[2] * state[2] + c.feedback[3] * state[3]);
        // Twice the saturated loop input; the halves are folded into the gains below, which
        // keeps the path from one sample's states to the next short.
        const float u2 = saturateTwice(in * c.inputGain - loop);

        const float half = 0.5f * u2;
        const float y2 = c.g2 * half + s2;
        const float y3 = c.g3 * half + s3;
        const float y4 = c.g4 * half + s4;
        state[0] = c.g * u2 + (b1 + b1 - state[0]);
        state[1] = c.g2 * u2 + (s2 + s2 - state[1]);
        state[2] = c.g3 * u2 + (s3 + s3 - state[2]);
        state[3] = c.g4 * u2 + (s4 + s4 - state[3]);

        const float out = mode == FilterMode::kBp24 ? 4.0f * (y2 - 2.0f * y3 + y4) : y4;
        return out * c.outputGain;
    }

    // Takes over another filter's corner, resonance, drive and mode without recomputing
    // them: a stereo pair shares one setting per sample.
    void copySettingsFrom(const LadderFilter& other);

    const Coefficients& getCoefficients() const { return coefficients; }
    float getFreq() const { return freqHz; }
    float getRes() const { return resonance; }
    float getInputDrive() const { return drive; }
    FilterMode getFilterMode() const { return mode; }
    float stage(int i) const { return state[i]; }

private:
    void updateCoefficients();

    typedef float Octet __attribute__((vector_size(8 * sizeof(float))));

    // G = tan(pi t) / (1 + tan(pi t)) = sin / (sin + cos) for t in [0, 0.49], with the sine
    // and cosine as Taylor polynomials on [0, pi/2] (errors below 4e-6 and 5e-7), which is
    // all single precision can carry and much cheaper than tan on every sample. V is float
    // or a vector of them, each lane doing the scalar steps.
    template <typename V>
    static void onePoleGain(const V& t, V& gain)
    {
        const V x = 3.14159265f * t;
        const V x2 = x * x;
        const V s = x * (1.0f + x2 * (-1.0f / 6.0f + x2 * (1.0f / 120.0f + x2 * (-1.0f / 5040.0f + x2 * (1.0f / 362880.0f)))));
        const V c = 1.0f + x2 * (-0.5f + x2 * (1.0f / 24.0f + x2 * (-1.0f / 720.0f + x2 * (1.0f / 40320.0f + x2 * (-1.0f / 3628800.0f)))));
        gain = s / (s + c);
    }

    // Coefficients' fields other than the output gain, for a corner and a resonance.
    template <typename V>
    static void coefficientsOf(const V& freq, const V& res, float rate, float inputDrive, V& g, V& g2, V& g3, V& g4,
                               V& h, V& inputGain, V (&feedback)[4])
    {
        onePoleGain<V>(freq / rate, g);
        g2 = g * g;
        g3 = g2 * g;
        g4 = g2 * g2;
        h = 1.0f - g;
        const V k = 4.0f * res;
        const V loopNorm = (2.0f / 3.0f) / (1.0f + k * g4);
        inputGain = inputDrive * (1.0f + k * kPassbandCompensation) * loopNorm;
        const V fb = k * loopNorm * h;
        feedback[0] = fb * g3;
        feedback[1] = fb * g2;
        feedback[2] = fb * g;
        feedback[3] = fb;
    }

    // Smooth saturation in the manner of tanh: sat(x) = 1.5 t - 0.5 t^3 with t = 2x / 3
    // held to [-1, 1], so slope 1 at 0, exactly +-1 from |x| = 1.5 on, and flat beyond.
    // Branch-free and without a division, since it sits inside the feedback loop. Takes t
    // (the 2/3 is folded into the gains) and returns 2 sat(x) = t (3 - t^2).
    static float saturateTwice(float t)
    {
        t = std::min(1.0f, std::max(-1.0f, t));
        return t * (3.0f - t * t);
    }

    // Share of the resonance's passband loss (1 / (1 + k) at DC) that the input gain
    // makes up: the classic half compensation, so the bass thins a little as resonance
    // rises, as on the hardware, without a jump in level.
    static constexpr float kPassbandCompensation = 0.5f;

    float sampleRate = 44100.0f;
    float freqHz = 1000.0f;
    float resonance = 0.0f;
    float drive = 1.0f;
    FilterMode mode = FilterMode::kLp24;
    Coefficients coefficients;
    float state[4] = {0.0f, 0.0f, 0.0f, 0.0f};
};
