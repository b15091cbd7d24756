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
    // False when the chunk was refused as a whole (a layout this build does not know, or
    // values cut short): such a state carries nothing and no path may apply any of it.
    bool readable = true;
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

// The one reader and writer of the engine chunk; every format, preset file and tool goes
// through it, so all of them accept and refuse the same bytes.
//
// Layout of version 1 (little-endian): int32 version, int32 count N, N doubles (the value
// of ID i at 8 + 8i), uint8 name length L (0..127), L name bytes. A parameter added later
// is appended at the end of the table and of the chunk: the count grows, the version does
// not. A layout that is not an append gets a new version, and its migration to the current
// one goes into parseEngineChunk.
constexpr int32_t kEngineChunkVersion = 1;

// The parameters every version-1 chunk that carries a full list holds. A full list of them
// stands for a whole state: any ID added after them that it does not carry takes its start
// value, so an older project or preset sounds as it did.
constexpr int32_t kFirstLayoutParameters = 185;

// Reads a chunk. Refused whole (readable false, nothing carried): a version other than 1,
// fewer than the 8 header bytes, or fewer values than the count announces (up to the
// parameters this build has). A count of 0 or less carries no values; values beyond the
// table are skipped; a chunk that ends before or within its name keeps the current name.
// Never reads past size.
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
// A state the reader refused is never usable.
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
