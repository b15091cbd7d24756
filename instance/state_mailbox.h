#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

#include "engine/engine_state.h"

// A single-slot, wait-free-for-the-reader hand-off of a parsed engine state from the UI
// thread to the audio thread. The audio thread takes the slot at the start of a block
// without waiting: when the UI thread is in the middle of writing it, the state is taken
// at the next block instead. A newer post replaces a state that was not taken yet.
class StateMailbox
{
public:
    // UI thread. Returns the generation of the posted state. May yield briefly while the
    // audio thread copies the slot; the audio thread never waits for it.
    uint64_t post_ui(const EngineState& state)
    {
        for (;;)
        {
            int expected = flag.load(std::memory_order_relaxed);
            if (expected != kReading
                && flag.compare_exchange_weak(expected, kWriting, std::memory_order_acquire))
                break;
            std::this_thread::yield();
        }
        slot = state;
        const uint64_t generation = ++postedCount;
        slotGeneration = generation;
        flag.store(kFull, std::memory_order_release);
        return generation;
    }

    // Audio thread (or the UI thread while audio is stopped). Calls apply(state) with the
    // waiting state and returns true; returns false at once when nothing is waiting or the
    // slot is being written.
    template <typename Apply>
    bool take_rt(Apply&& apply)
    {
        int expected = kFull;
        if (!flag.compare_exchange_strong(expected, kReading, std::memory_order_acquire))
            return false;
        apply(static_cast<const EngineState&>(slot));
        const uint64_t generation = slotGeneration;
        flag.store(kEmpty, std::memory_order_release);
        appliedCount.store(generation, std::memory_order_release);
        return true;
    }

    // Generation of the last state applied by take_rt; compare with post_ui's result.
    uint64_t appliedGeneration() const { return appliedCount.load(std::memory_order_acquire); }

private:
    enum : int { kEmpty, kWriting, kFull, kReading };

    std::atomic<int> flag{kEmpty};
    EngineState slot;
    uint64_t slotGeneration = 0;
    uint64_t postedCount = 0; // UI thread only
    std::atomic<uint64_t> appliedCount{0};
};
