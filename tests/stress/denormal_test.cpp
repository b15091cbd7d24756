// After a loud passage and a long silence, no effect leaves a subnormal number in its
// output, whether or not the host runs its audio thread with flush-to-zero.

#include <cmath>
#include <random>
#include <vector>

#include "effects/dsp/float_mode.h"
#include "engine/parameters.h"
#include "vst3/test_support.h"

namespace {

// The host's setting for the calling thread while it lives.
class HostFloatMode
{
public:
    // Reads the thread's whole floating-point mode word and changes only the flush-to-zero bit,
    // keeping the other bits.
    explicit HostFloatMode(bool flush) : saved(FloatMode::read())
    {
        FloatMode::write(flush ? saved | FloatMode::kFlushToZero : saved & ~FloatMode::kFlushToZero);
    }
    // Restores the entire word saved at construction, not just the one bit.
    ~HostFloatMode() { FloatMode::write(saved); }

private:
    unsigned saved;
};

// Zero is not subnormal, so true silence counts nothing.
int subnormals(const std::vector<float>& samples)
{
    int count = 0;
    for (float x : samples)
        count += std::fpclassify(x) == FP_SUBNORMAL;
    return count;
}

} // namespace

TEST(Denormals, NoEffectLeavesSubnormalsAfterSilenceWithOrWithoutHostFlushToZero)
{
    TemporaryHome home;
    constexpr int32_t kFrames = 512;
    constexpr double kRate = 48000.0;
    // 48000 / 512 = 93.75, which truncates to 93 blocks, about 0.99 s.
    const int loudBlocks = static_cast<int>(kRate / kFrames);   // one second
    // 20 × 48000 / 512 = 1875 blocks, exactly 20 s.
    const int silentBlocks = static_cast<int>(20 * kRate / kFrames);
    for (const bool hostFlush : {false, true})
    {
        // Effect numbers are sent normalised as effect / 18, so effect 18 sends 1.0.
        for (int effect = 1; effect <= 18; ++effect)
        {
            SCOPED_TRACE("effect " + std::to_string(effect) + (hostFlush ? ", host flushes" : ", host keeps subnormals"));
            // Set before the instance is created, so creation and processing both run under the
            // host's setting; it is restored when the iteration ends.
            HostFloatMode mode(hostFlush);
            TessaroHost::InstanceOptions options;
            options.sampleRate = kRate;
            options.maxBlockSize = kFrames;
            Instance instance(options);
            ASSERT_TRUE(instance.prepared);
            instance.instance.queueParameter(kFx1Id, effect / 18.0);
            instance.instance.queueParameter(kFx1Bypass, 1.0);
            instance.instance.queueParameter(kMasterDryWet, 1.0);
            instance.instance.setPlaying(true);

            std::vector<float> left(kFrames), right(kFrames);
            float* channels[2] = {left.data(), right.data()};
            // Seeded with the effect number, so each effect gets a repeatable noise burst.
            std::mt19937 random(effect);
            std::uniform_real_distribution<float> full(-1.0f, 1.0f);
            int found = 0;
            for (int b = 0; b < loudBlocks + silentBlocks; ++b)
            {
                const bool loud = b < loudBlocks;
                for (int32_t i = 0; i < kFrames; ++i)
                    left[i] = right[i] = loud ? full(random) : 0.0f;
                ASSERT_EQ(instance.instance.processBlock(channels, channels, kFrames), Steinberg::kResultOk);
                if (!loud)
                    found += subnormals(left) + subnormals(right);
            }
            EXPECT_EQ(found, 0);
            // `mode` is still alive here, so this reads the bit as processing left it, before the
            // destructor runs.
            EXPECT_EQ(FloatMode::read() & FloatMode::kFlushToZero, hostFlush ? FloatMode::kFlushToZero : 0u) << "the host's setting is restored";
        }
    }
}
