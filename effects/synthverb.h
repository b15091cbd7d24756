#pragma once

#include <array>
#include <cstdint>
#include <cstring>

// Freeverb (Jezar at Dreampoint, public domain): eight parallel low-pass-feedback combs
// and four series allpasses per channel, the right channel's lines 23 samples longer
// than the left ones. Lengths are in samples at every rate, with the standard tuning.
// All memory lives inside the object, so it never allocates after construction.
class revmodel
{
public:
    static constexpr int numcombs = 8;
    static constexpr int numallpasses = 4;
    static constexpr float muted = 0.0f;
    static constexpr float fixedgain = 0.015f;
    static constexpr float scalewet = 3.0f;
    static constexpr float scaledry = 2.0f;
    static constexpr float scaledamp = 0.4f;
    static constexpr float scaleroom = 0.28f;
    static constexpr float offsetroom = 0.7f;
    static constexpr float freezemode = 0.5f;
    static constexpr int stereospread = 23;
    static constexpr int combtuning[numcombs] = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
    static constexpr int allpasstuning[numallpasses] = {556, 441, 341, 225};

    // Feedback comb with a one-pole low-pass in its loop (damping).
    class comb
    {
    public:
        void setbuffer(float* buf, int size)
        {
            buffer = buf;
            bufsize = size;
            bufidx = 0;
        }
        void mute() { std::memset(buffer, 0, sizeof(float) * static_cast<size_t>(bufsize)); }
        void setdamp(float val)
        {
            damp1 = val;
            damp2 = 1.0f - val;
        }
        float getdamp() const { return damp1; }
        float getdamp2() const { return damp2; }
        void setfeedback(float val) { feedback = val; }
        float getfeedback() const { return feedback; }

        float feedback = 0.0f;
        float filterstore = 0.0f;
        float damp1 = 0.0f;
        float damp2 = 0.0f;
        float* buffer = nullptr;
        int bufsize = 0;
        int bufidx = 0;
    };

    // Schroeder allpass with its feedback gain (0.5 in this tuning).
    class allpass2
    {
    public:
        void setbuffer(float* buf, int size)
        {
            buffer = buf;
            bufsize = size;
            bufidx = 0;
        }
        void mute() { std::memset(buffer, 0, sizeof(float) * static_cast<size_t>(bufsize)); }
        void setfeedback(float val) { feedback = val; }
        float getfeedback() const { return feedback; }

        float feedback = 0.0f;
        float* buffer = nullptr;
        int bufsize = 0;
        int bufidx = 0;
    };

    revmodel();
    revmodel(const revmodel&) = delete;
    revmodel& operator=(const revmodel&) = delete;

    // Zeroes every line, unless frozen.
    void mute();

    // Replaces the outputs with the reverberated inputs plus the dry inputs; skip is the
    // stride between samples. Inputs and outputs may be the same buffers (also one buffer
    // for both channels); the right dry input is read after the left output is written.
    void processreplace(const float* inputL, const float* inputR, float* outputL, float* outputR, long numsamples,
                        int skip);

    // Setters take 0..1 (anything else is held to the nearest end, so the combs stay
    // stable); setdry and setwet are scaled by 2 and 3.
    void setroomsize(float value);
    float getroomsize() const { return (roomsize - offsetroom) / scaleroom; }
    void setdamp(float value);
    float getdamp() const { return damp / scaledamp; }
    void setwet(float value);
    float getwet() const { return wet / scalewet; }
    void setdry(float value);
    float getdry() const { return dry / scaledry; }
    void setwidth(float value);
    float getwidth() const { return width; }
    void setmode(float value);
    float getmode() const { return mode >= freezemode ? 1.0f : 0.0f; }

    const comb& combLeft(int i) const { return combL[i]; }
    const comb& combRight(int i) const { return combR[i]; }
    const allpass2& allpassLeft(int i) const { return allpassL[i]; }
    const allpass2& allpassRight(int i) const { return allpassR[i]; }
    float getgain() const { return gain; }
    float getwet1() const { return wet1; }
    float getwet2() const { return wet2; }
    float getdryscaled() const { return dry; }

    // The engine's in-place call runs both channels side by side on 256-bit vectors where
    // the processor has them; this keeps it on the baseline path, so a test can compare.
    void useBaselineVectors() { wideVectors = false; }

private:
    void update();

    static constexpr int kStorageSize = [] {
        int total = 0;
        for (int t : combtuning)
            total += 2 * t + stereospread;
        for (int t : allpasstuning)
            total += 2 * t + stereospread;
        return total;
    }();

    float gain = fixedgain;
    float roomsize = 0.0f;
    float roomsize1 = 0.0f;
    float damp = 0.0f;
    float damp1 = 0.0f;
    float wet = 0.0f;
    float wet1 = 0.0f;
    float wet2 = 0.0f;
    float dry = 0.0f;
    float width = 0.0f;
    float mode = 0.0f;
    bool wideVectors = false; // checked at construction; both paths give the same bits

    comb combL[numcombs];
    comb combR[numcombs];
    allpass2 allpassL[numallpasses];
    allpass2 allpassR[numallpasses];

    std::array<float, kStorageSize> storage{};
};
