#pragma once

#include <array>
#include <atomic>
#include <cstddef>

// A wait-free queue of plain values between exactly one producer thread and one consumer
// thread. push fails, and the value is dropped, when the queue is full.
template <typename T, size_t Capacity>
class SpscQueue
{
    static_assert((Capacity & (Capacity - 1)) == 0, "the capacity is a power of two");

public:
    bool push(const T& value)
    {
        const size_t head = writeIndex.load(std::memory_order_relaxed);
        if (head - readIndex.load(std::memory_order_acquire) >= Capacity)
            return false;
        slots[head & (Capacity - 1)] = value;
        writeIndex.store(head + 1, std::memory_order_release);
        return true;
    }

    bool pop(T& value)
    {
        const size_t tail = readIndex.load(std::memory_order_relaxed);
        if (tail == writeIndex.load(std::memory_order_acquire))
            return false;
        value = slots[tail & (Capacity - 1)];
        readIndex.store(tail + 1, std::memory_order_release);
        return true;
    }

private:
    std::array<T, Capacity> slots{};
    alignas(64) std::atomic<size_t> writeIndex{0};
    alignas(64) std::atomic<size_t> readIndex{0};
};
