#pragma once

#include <cstdint>
#include <vector>

// Short fade from a held copy of the outgoing signal to the incoming one. Used by slot
// switching and by the delay when its read position jumps. Arrays are sized in init(),
// which only runs from construction and setSamplerate(), never from audio processing.
class Crossfader2
{
public:
    enum CrossfadeType : int32_t { kLinear = 0, kSquareRoot = 1 };

    Crossfader2();

    void setSamplerate(int rate);
    void init();
    void setFadeOutBuffer(float left, float right);
    void start() { position = 0; }
    void stop() { position = length; }
    bool isActive() const { return position < length; }

    void process(float& left, float& right)
    {
        if (position >= length)
            return;
        const double g = gains[position];
        left = static_cast<float>(fadeOut.left[position] * (1.0 - g) + left * g);
        right = static_cast<float>(right * g + fadeOut.right[position] * (1.0 - g));
        ++position;
    }

    void process(double& left, double& right)
    {
        if (position >= length)
            return;
        const double g = gains[position];
        left = fadeOut.left[position] * (1.0 - g) + left * g;
        right = right * g + fadeOut.right[position] * (1.0 - g);
        ++position;
    }

    struct FadeOutBuffers
    {
        std::vector<float> left;
        std::vector<float> right;
    };

    FadeOutBuffers fadeOut;
    std::vector<double> gains;
    double sampleRate = 44100.0;
    double timeMs = 10.0;
    CrossfadeType type = kSquareRoot;
    int32_t position = 0;
    int32_t length = 0;
};
