#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

// The preset name where more than one thread may change or read it (an audio side that
// takes messages in its cycle, a state save on another thread). The writer never waits;
// a reader that met a write reads again. Names keep at most 127 bytes, as a chunk does.
class PresetNameBox
{
public:
    static constexpr size_t kLongest = 127;

    struct Text
    {
        std::array<char, kLongest + 1> text{};
        size_t length = 0;
        std::string string() const { return std::string(text.data(), length); }
    };

    void write(const char* name, size_t length)
    {
        length = name ? std::min(length, kLongest) : 0;
        const uint32_t v = version.load(std::memory_order_relaxed);
        version.store(v + 1, std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_release);
        for (size_t i = 0; i < length; ++i)
            chars[i].store(name[i], std::memory_order_relaxed);
        size.store(length, std::memory_order_relaxed);
        version.store(v + 2, std::memory_order_release);
    }

    Text read() const
    {
        Text out;
        for (;;)
        {
            const uint32_t before = version.load(std::memory_order_acquire);
            out.length = std::min(size.load(std::memory_order_relaxed), kLongest);
            for (size_t i = 0; i < out.length; ++i)
                out.text[i] = chars[i].load(std::memory_order_relaxed);
            std::atomic_thread_fence(std::memory_order_acquire);
            if (!(before & 1) && version.load(std::memory_order_relaxed) == before)
                return out;
        }
    }

private:
    std::array<std::atomic<char>, kLongest> chars{};
    std::atomic<size_t> size{0};
    std::atomic<uint32_t> version{0};
};
