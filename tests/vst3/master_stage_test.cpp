/*
 * Renders a fixed stereo signal through a fresh instance with each effect in slot 1. It checks
 * that the output is identical to the last bit whatever block size the host uses. It also checks
 * that a master volume ramp applies the same gain to both channels. render drives processBlock
 * directly, queues the effect and slot 1's switch before the first block, and returns interleaved
 * left and right samples.
 */
#include <algorithm>
#include <iterator>

#include "engine/parameters.h"
#include "test_support.h"

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

constexpr int kLength = 6000; // past the 60 ms fade-in at 48 kHz
// Sizes run from 1 frame up to the instance's 4096 maximum. 441 is not a power of two, so its
// block edges fall between those of the others.
constexpr int kBlockSizes[] = {1, 64, 441, 512, 4096};

// A signal with both channels different and nothing periodic in step with any block size.
float source(int channel, int i)
{
    const double t = i;
    return static_cast<float>(0.45 * std::sin(0.031 * t + channel) + 0.3 * std::sin(0.0047 * t * (1 + channel))
                              + 0.1 * std::sin(1.7 * t));
}

// The whole output of a fresh instance from sample 0, in host blocks of `block` frames.
std::vector<float> render(int effect, int block)
{
    TessaroHost::InstanceOptions options;
    // A maximum of 4096 lets the largest tested block go through in a single call.
    options.maxBlockSize = 4096;
    Instance plugin(options);
    if (effect != kNoFx)
    {
        // Effect numbers are divided by 18 as in the stored state, so effect e is sent as e/18.
        plugin.instance.queueParameter(kFx1Id, effect / 18.0);
        plugin.instance.queueParameter(kFx1Bypass, 1.0);
    }
    std::vector<float> inL(block), inR(block), outL(block), outR(block);
    float* in[2] = {inL.data(), inR.data()};
    float* out[2] = {outL.data(), outR.data()};
    std::vector<float> result;
    result.reserve(2 * kLength);
    for (int done = 0; done < kLength; done += block)
    {
        // The last block is cut to what remains. With 441-frame blocks, 13 full blocks cover 5733
        // frames and a final block of 267 reaches 6000. The buffers hold block frames, so n never
        // exceeds their size.
        const int n = std::min(block, kLength - done);
        for (int i = 0; i < n; ++i)
        {
            inL[i] = source(0, done + i);
            inR[i] = source(1, done + i);
        }
        EXPECT_EQ(plugin.instance.processBlock(in, out, n), kResultOk);
        for (int i = 0; i < n; ++i)
        {
            result.push_back(outL[i]);
            result.push_back(outR[i]);
        }
    }
    return result;
}

} // namespace

TEST(MasterStage, OutputFromTheFirstSampleDoesNotDependOnTheHostsBlockSize)
{
    // Effects whose own arithmetic is tied to the block, so their output follows the
    // host's block boundaries whatever the master stage does.
    struct BlockBound
    {
        int effect;
        const char* why;
    };
    const BlockBound blockBound[] = {
        {kOverdrive, "its drive and dry/wet smoothers take one step per block"},
        {kFlanger, "after each block it clears its feedback memory when the left one is near 0"},
    };
    // Blocks of 1 frame are the reference because they put a boundary at every sample. Effects
    // listed in blockBound are skipped.
    for (int effect = kNoFx; effect < kNumEffects; ++effect)
    {
        if (std::any_of(std::begin(blockBound), std::end(blockBound),
                        [effect](const BlockBound& b) { return b.effect == effect; }))
            continue;
        SCOPED_TRACE(effectName(effect));
        const auto reference = render(effect, kBlockSizes[0]);
        for (int block : kBlockSizes)
        {
            const auto other = render(effect, block);
            ASSERT_EQ(other.size(), reference.size());
            // first counts matching interleaved samples until the first exact float difference.
            // Halving it gives the frame, and its parity gives the channel.
            size_t first = 0;
            while (first < other.size() && other[first] == reference[first])
                ++first;
            EXPECT_EQ(first, other.size()) << "blocks of " << block << " first differ at frame " << first / 2
                                           << (first % 2 ? " right" : " left");
        }
    }
}

TEST(MasterStage, AVolumeRampMovesBothChannelsByTheSameGain)
{
    // The same input on both sides: any difference between them is a difference of gain.
    for (int block : {1, 64, 441, 512})
    {
        SCOPED_TRACE(block);
        Instance plugin;
        std::vector<float> in(block, 0.5f), outL(block), outR(block);
        float* inputs[2] = {in.data(), in.data()};
        float* outputs[2] = {outL.data(), outR.data()};
        bool moved = false;
        float previous = 0.0f;
        // Each volume change is queued before the block that first reaches frame 6000 or frame
        // 15000, so it lands on a block boundary for every size. With 441 frames, the first change
        // is queued before the block starting at frame 6174.
        for (int done = 0, b = 0; done < 24000; done += block, ++b)
        {
            if (done >= 6000 && done - block < 6000)
                plugin.instance.queueParameter(kMasterVol, 0.2);
            if (done >= 15000 && done - block < 15000)
                plugin.instance.queueParameter(kMasterVol, 0.9);
            ASSERT_EQ(plugin.instance.processBlock(inputs, outputs, block), kResultOk);
            for (int i = 0; i < block; ++i)
            {
                ASSERT_EQ(outL[i], outR[i]) << "frame " << done + i;
                // moved shows that the output actually changes over the run, so equal channels
                // cannot pass just because both sides are silent or frozen.
                moved |= outL[i] != previous;
                previous = outL[i];
            }
        }
        EXPECT_TRUE(moved);
    }
}
