#pragma once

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

    // Main thread. Clears the state and restores the defaults: 1 kHz, resonance 0,
    // drive 1, LP24.
    void Init(float sampleRate);
    void Reset();

    // Audio thread. Corner in Hz, kept within 5 Hz .. 0.49 x sample rate, since the
    // trapezoidal prewarp has its pole at Nyquist.
    void SetFreq(float freqHz);
    // Audio thread. 0..1; 1 would be the edge of self-oscillation, so values are kept
    // below 0.95.
    void SetRes(float resonance);
    // Input gain ahead of the saturation. The output is scaled back by the same amount,
    // so small signals keep their level and the drive only sets how early peaks round off.
    void SetInputDrive(float drive);
    void SetFilterMode(FilterMode newMode) { mode = newMode; }

    float Process(float in);

    // Takes over another filter's corner, resonance, drive and mode without recomputing
    // them: a stereo pair shares one setting per sample.
    void copySettingsFrom(const LadderFilter& other);

    float getFreq() const { return freqHz; }
    float getRes() const { return resonance; }
    float getInputDrive() const { return drive; }
    FilterMode getFilterMode() const { return mode; }
    float stage(int i) const { return state[i]; }

private:
    void updateCoefficients();

    // Share of the resonance's passband loss (1 / (1 + k) at DC) that the input gain
    // makes up: the classic half compensation, so the bass thins a little as resonance
    // rises, as on the hardware, without a jump in level.
    static constexpr float kPassbandCompensation = 0.5f;

    float sampleRate = 44100.0f;
    float freqHz = 1000.0f;
    float resonance = 0.0f;
    float drive = 1.0f;
    FilterMode mode = FilterMode::kLp24;

    float g = 0.0f; // one-pole gain G = w / (1 + w), w = tan(pi fc / fs)
    float g2 = 0.0f, g3 = 0.0f, g4 = 0.0f;
    float k = 0.0f; // loop gain, 4 x resonance
    float inputGain = 1.0f; // drive x (1 + k x compensation) / (1 + k G^4)
    float feedbackGain = 0.0f; // k / (1 + k G^4)
    float outputGain = 1.0f; // 1 / drive
    float state[4] = {0.0f, 0.0f, 0.0f, 0.0f};
};
