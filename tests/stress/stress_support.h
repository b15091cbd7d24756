#pragma once

// What the stress tests share: durations and seeds from the environment, a lock-free queue
// from the UI thread to an audio thread, and checks over output blocks.

#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace stress {

// A setting from the environment, so CI and the long scripts run the same test.
inline double setting(const char* name, double fallback)
{
    const char* text = std::getenv(name);
    return text && *text ? std::atof(text) : fallback;
}

// One producer, one consumer, fixed capacity; a full queue drops the newest item, as a host
// whose queue overflows does. Neither side waits or allocates.
template <typename Item, size_t Capacity>
class SpscQueue
{
public:
    bool push(const Item& item)
    {
        const size_t head = writeIndex.load(std::memory_order_relaxed);
        const size_t next = (head + 1) % Capacity;
        if (next == readIndex.load(std::memory_order_acquire))
            return false;
        items[head] = item;
        writeIndex.store(next, std::memory_order_release);
        return true;
    }

    bool pop(Item& item)
    {
        const size_t tail = readIndex.load(std::memory_order_relaxed);
        if (tail == writeIndex.load(std::memory_order_acquire))
            return false;
        item = items[tail];
        readIndex.store((tail + 1) % Capacity, std::memory_order_release);
        return true;
    }

private:
    std::array<Item, Capacity> items{};
    std::atomic<size_t> writeIndex{0};
    std::atomic<size_t> readIndex{0};
};

inline bool allFinite(const float* samples, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
        if (!std::isfinite(samples[i]))
            return false;
    return true;
}

} // namespace stress
