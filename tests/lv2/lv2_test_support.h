#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/parameters.h"
#include "lv2/lv2_ports.h"
#include "lv2_host.h"
#include "vst3/test_support.h"

// The LV2 port that carries a parameter, or null when the parameter has none.
inline const TessaroLv2::ControlPort* portOf(int32_t id)
{
    for (const auto& port : TessaroLv2::controlPorts())
        if (port.id == id)
            return &port;
    return nullptr;
}

// A stereo test signal: two tones and a little noise, different on each side.
struct Signal
{
    std::vector<float> left, right;

    explicit Signal(size_t frames, double sampleRate)
    {
        left.resize(frames);
        right.resize(frames);
        uint32_t seed = 12345;
        for (size_t i = 0; i < frames; ++i)
        {
            seed = seed * 1664525u + 1013904223u;
            const float noise = static_cast<float>(seed >> 9) / 8388608.0f - 1.0f;
            const double t = static_cast<double>(i) / sampleRate;
            left[i] = static_cast<float>(0.4 * std::sin(2.0 * M_PI * 220.0 * t)) + 0.05f * noise;
            right[i] = static_cast<float>(0.3 * std::sin(2.0 * M_PI * 330.0 * t + 0.5)) - 0.05f * noise;
        }
    }
};

// The transport as a host reports it in a time:Position, in 4/4.
inline Lv2Test::Position positionOf(bool playing, double bpm, double quarters, int64_t frame)
{
    Lv2Test::Position p;
    p.speed = playing ? 1.0f : 0.0f;
    p.beatsPerMinute = static_cast<float>(bpm);
    p.beat = quarters;
    p.bar = static_cast<int64_t>(std::floor(quarters / 4.0));
    p.barBeat = static_cast<float>(quarters - 4.0 * static_cast<double>(*p.bar));
    p.beatsPerBar = 4.0f;
    p.beatUnit = 4;
    p.frame = frame;
    return p;
}

// Index of the first sample where two renders differ, or -1.
inline long firstDifference(const std::vector<float>& a, const std::vector<float>& b)
{
    if (a.size() != b.size())
        return 0;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::memcmp(&a[i], &b[i], sizeof(float)) != 0)
            return static_cast<long>(i);
    return -1;
}
