#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "engine/parameters.h"

// An engine chunk parsed into plain values. Parsing happens on the thread that received
// the bytes; applying the values needs no allocation, so a block on the audio thread can
// take a parsed state whole.
struct EngineState
{
    int32_t count = 0; // values present, ID 0..count-1
    std::array<double, kNumParameters> values{};
    bool hasName = false;
    uint8_t nameLength = 0;
    std::array<char, 128> name{};

    std::string nameString() const { return std::string(name.data(), nameLength); }
};

// The most of any byte block that a chunk can use: the header, every value and the
// longest name. Bytes beyond it are never read, whatever their source claims.
constexpr size_t kLongestEngineChunk = 8 + 8 * kNumParameters + 1 + 127;

// Chunk layout (little-endian): int32 version, int32 count N, N doubles, uint8 name
// length, name bytes. Never reads past size; a chunk shorter than 8 bytes yields no values.
EngineState parseEngineChunk(const void* data, size_t size);

// Builds a chunk from every parameter value and a name of at most 127 bytes.
std::string buildEngineChunk(const std::array<float, kNumParameters>& values, const std::string& name);
// The same chunk written into `out`, which holds kLongestEngineChunk bytes, without
// allocating (for the audio thread); returns its size.
size_t writeEngineChunk(const std::array<float, kNumParameters>& values, const char* name, size_t nameLength,
                        uint8_t* out);

// True when the state can be applied as it stands: every value it carries is a finite
// number within single-precision range (the engine keeps floats, so a larger one would
// arrive as an infinity), and every host-visible value lies in 0..1. Host and controller
// only ever deal in normalised values; one outside that range can only come from damage,
// and the engine would take it as it is (a gain far beyond any sane level). Every path
// that restores values, preset files and project states alike, asks this one question.
bool engineStateIsUsable(const EngineState& state);

// Little-endian reads of the values chunks are made of, whatever the machine's order.
namespace le {

inline int32_t readInt32(const uint8_t* p)
{
    const uint32_t v = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    int32_t out;
    std::memcpy(&out, &v, sizeof out);
    return out;
}

inline double readDouble(const uint8_t* p)
{
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i)
        v = v << 8 | p[i];
    double out;
    std::memcpy(&out, &v, sizeof out);
    return out;
}

} // namespace le
