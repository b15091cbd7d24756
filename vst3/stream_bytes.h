#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "pluginterfaces/base/ibstream.h"

// Reads from the stream's position into `out` until `capacity` bytes arrived or the stream
// runs dry; streams may deliver less than asked per call. Returns the bytes read.
inline size_t readStreamBytes(Steinberg::IBStream& stream, uint8_t* out, size_t capacity)
{
    size_t size = 0;
    while (size < capacity)
    {
        Steinberg::int32 read = 0;
        const auto ask = static_cast<Steinberg::int32>(std::min<size_t>(capacity - size, INT32_MAX));
        if (stream.read(out + size, ask, &read) != Steinberg::kResultOk || read <= 0)
            break;
        size += std::min(static_cast<size_t>(read), capacity - size);
    }
    return size;
}
