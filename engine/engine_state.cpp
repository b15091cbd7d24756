/*
 * Reads and writes the versioned engine chunk. The reader checks the header, bounds the announced
 * count by this build's table, refuses values cut short, completes a full first-layout list from
 * start values and picks up an optional name. The writer emits the same layout, and the usability
 * check screens parsed values before they are applied.
 */
#include "engine/engine_state.h"

#include <cmath>
#include <cstring>
#include <limits>

EngineState parseEngineChunk(const void* data, size_t size)
{
    EngineState state;
    state.readable = false;
    if (data == nullptr || size < 8)
        return state;
    const auto* bytes = static_cast<const uint8_t*>(data);
    if (le::readInt32(bytes) != kEngineChunkVersion)
        return state;
    const int32_t announced = le::readInt32(bytes + 4);
    // A negative count carries no values; values beyond the table are neither read nor required to
    // be present.
    size_t n = announced <= 0 ? 0 : static_cast<size_t>(announced);
    if (n > kNumParameters)
        n = kNumParameters;
    // Example: with 185 values the block needs at least 8 + 1480 bytes, or the whole chunk is
    // refused.
    if (n > (size - 8) / 8)
        return state;
    state.readable = true;
    for (size_t i = 0; i < n; ++i)
        state.values[i] = le::readDouble(bytes + 8 + 8 * i);
    state.count = static_cast<int32_t>(n);
    // The announced count is compared, so a list of at least the first-layout parameters stands
    // for a whole state: IDs it does not carry take their start values and count becomes the full
    // table.
    if (announced >= kFirstLayoutParameters)
    {
        const auto& table = parameterTable();
        for (size_t i = n; i < static_cast<size_t>(kNumParameters); ++i)
            state.values[i] = static_cast<double>(table[i].engineStart);
        state.count = kNumParameters;
    }

    const size_t p = 8 + 8 * n;
    if (p < size)
    {
        // The length byte is read as signed, so a byte of 128 or more means no name, as does a
        // name cut short by the end of the block.
        const auto length = static_cast<int8_t>(bytes[p]);
        if (length > 0 && size - (p + 1) >= static_cast<size_t>(length))
        {
            // Text after an embedded zero is dropped, but the name keeps its length.
            const char* text = reinterpret_cast<const char*>(bytes + p + 1);
            size_t visible = 0;
            while (visible < static_cast<size_t>(length) && text[visible] != '\0')
                ++visible;
            state.name.fill('\0');
            std::memcpy(state.name.data(), text, visible);
            state.nameLength = static_cast<uint8_t>(length);
            state.hasName = true;
        }
    }
    return state;
}

size_t writeEngineChunk(const std::array<float, kNumParameters>& values, const char* name, size_t nameLength,
                        uint8_t* out)
{
    auto put = [&out](uint64_t v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            *out++ = static_cast<uint8_t>(v >> (8 * i));
    };
    const uint8_t* start = out;
    put(static_cast<uint32_t>(kEngineChunkVersion), 4);
    put(static_cast<uint32_t>(kNumParameters), 4);
    for (float v : values)
    {
        const double d = static_cast<double>(v);
        uint64_t bits = 0;
        std::memcpy(&bits, &d, sizeof bits);
        put(bits, 8);
    }
    const size_t length = name == nullptr ? 0 : nameLength > 127 ? 127 : nameLength;
    *out++ = static_cast<uint8_t>(length);
    if (length > 0)
        std::memcpy(out, name, length);
    // out now stands just past the length byte, so the size is 8 + 8 N + 1 + L.
    return static_cast<size_t>(out - start) + length;
}

std::string buildEngineChunk(const std::array<float, kNumParameters>& values, const std::string& name)
{
    // Writes into a buffer of the longest chunk size, then trims it to the bytes written.
    std::string out(kLongestEngineChunk, '\0');
    out.resize(writeEngineChunk(values, name.data(), name.size(), reinterpret_cast<uint8_t*>(out.data())));
    return out;
}

bool engineStateIsUsable(const EngineState& state)
{
    if (!state.readable)
        return false;
    const auto& table = parameterTable();
    // Only IDs below count are checked, so a readable state with no values is usable.
    for (int32_t i = 0; i < state.count && i < kNumParameters; ++i)
    {
        const double value = state.values[i];
        if (!std::isfinite(value) || std::fabs(value) > static_cast<double>(std::numeric_limits<float>::max()))
            return false;
        if (table[i].kind != ParamKind::Unregistered && !(value >= 0.0 && value <= 1.0))
            return false;
    }
    return true;
}
