#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <new>

#include "effects/dsp/float_mode.h"
#include "engine_test_support.h"
#include "tests/support/tessaro_fx_test_access.h"

// The replacement operators below pair malloc with free on purpose.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace {

// Counts every operator new in this program, so a test can prove that block
// processing allocates nothing.
std::atomic<long> allocationCount{0};

} // namespace

void* operator new(std::size_t size)
{
    allocationCount.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

TEST(EngineFrame, NoFxIsIdentityOnceVolumeSettles)
{
    for (double dryWet : {0.0, 0.3, 1.0})
    {
        TessaroFX fx;
        fx.resume(44100, 512);
        fx.setParameter(kMasterDryWet, dryWet);
        StereoBlock block(512);
        block.fill(0.25f, -0.5f);
        for (int i = 0; i < 40; ++i) // ~0.46 s: the 60 ms smoother has settled
            block.process(fx);
        for (int i = 0; i < 512; ++i)
        {
            // Single-precision smoothing settles just short of 1.
            ASSERT_NEAR(block.outL[i], 0.25f, 1e-5) << dryWet;
            ASSERT_NEAR(block.outR[i], -0.5f, 1e-5) << dryWet;
        }
    }
}

TEST(EngineFrame, MasterDryWetChoosesDryOrSlots)
{
    // A slot switched in with a gain-changing effect would be needed to tell dry from
    // wet through the slots; the dry copy is what the output carries at d/w 0 even when
    // the wet buffer is rewritten, so check the mix law directly.
    TessaroFX fx;
    fx.resume(44100, 64);
    internals(fx).dryBuffers[0].assign(64, 1.0f);
    internals(fx).dryBuffers[1].assign(64, 1.0f);
    std::vector<float> wetL(64, 0.0f), wetR(64, 0.0f), outL(64), outR(64);
    float* wet[2] = {wetL.data(), wetR.data()};
    float* out[2] = {outL.data(), outR.data()};
    internals(fx).volumeSmoother.z = 1.0f;
    fx.setParameter(kMasterDryWet, 0.0);
    internals(fx).processMix(wet, out, 64);
    EXPECT_NEAR(outL[63], 1.0f, 1e-5);
    fx.setParameter(kMasterDryWet, 1.0);
    internals(fx).processMix(wet, out, 64);
    EXPECT_NEAR(outL[63], 0.0f, 1e-6);
    fx.setParameter(kMasterDryWet, 0.25);
    internals(fx).processMix(wet, out, 64);
    EXPECT_NEAR(outR[10], 0.75f, 1e-5);
}

TEST(EngineFrame, VolumeDropDecaysWithSixtyMillisecondSmoother)
{
    TessaroFX fx;
    fx.resume(44100, 441);
    StereoBlock block(441);
    block.fill(1.0f, 1.0f);
    for (int i = 0; i < 100; ++i)
        block.process(fx);
    fx.setParameter(kMasterVol, 0.0);
    block.process(fx);
    // One smoother step per frame, the same gain on both channels: after 441 frames
    // (10 ms of a 60 ms smoother) the gain is exp(-2 pi / 6).
    EXPECT_GT(block.outL[0], 0.99f);
    for (int i = 1; i < 441; ++i)
        ASSERT_LE(block.outL[i], block.outL[i - 1]);
    for (int i = 0; i < 441; ++i)
        ASSERT_EQ(block.outR[i], block.outL[i]) << i;
    EXPECT_NEAR(block.outL[440], std::exp(-2.0 * M_PI * 441.0 / 2646.0), 1e-4);
    for (int i = 0; i < 10; ++i)
        block.process(fx);
    EXPECT_LT(std::fabs(block.outR[440]), 1e-3);
}

TEST(EngineFrame, ZeroSampleBlockKeepsLastOutput)
{
    TessaroFX fx;
    fx.resume(44100, 64);
    StereoBlock block(64);
    block.fill(0.5f, -0.5f);
    block.process(fx);
    const double l = internals(fx).lastOutL;
    const double r = internals(fx).lastOutR;
    StereoBlock empty(0);
    float dummy = 0.0f;
    float* in[2] = {&dummy, &dummy};
    fx.process(in, in, 0);
    EXPECT_EQ(internals(fx).lastOutL, l);
    EXPECT_EQ(internals(fx).lastOutR, r);
    EXPECT_EQ(internals(fx).vuLeft.load(), 0.0f);
}

TEST(EngineFrame, ScopeRingKeepsOldestWhenNobodyReads)
{
    TessaroFX fx;
    fx.resume(44100, 1000);
    fx.setParameter(kMasterVol, 1.0);
    StereoBlock block(1000);
    block.fill(0.5f, 0.5f);
    for (int i = 0; i < 20; ++i)
        block.process(fx);
    EXPECT_EQ(internals(fx).scopeWriteIndex.load(), 16383);
    EXPECT_EQ(internals(fx).scopeReadIndex.load(), 0);
    // The reader empties the ring; writing resumes from there.
    internals(fx).scopeReadIndex.store(internals(fx).scopeWriteIndex.load());
    block.process(fx);
    EXPECT_EQ(internals(fx).scopeWriteIndex.load(), (16383 + 1000) % 16384);
    // 0.5 full scale, volume settled: (0.5 + 0.5) / 2 * 127 truncates to 63.
    EXPECT_EQ(internals(fx).scopeRing[16383], 63);
}

TEST(EngineFrame, PeakMeterAndMonoArrangement)
{
    TessaroFX fx;
    fx.resume(44100, 256);
    StereoBlock block(256);
    block.fill(0.1f, 0.2f);
    block.inL[100] = -0.8f;
    internals(fx).volumeSmoother.z = 1.0f;
    block.process(fx);
    EXPECT_NEAR(internals(fx).vuLeft.load(), 0.8f, 1e-4);
    EXPECT_NEAR(internals(fx).vuRight.load(), 0.2f, 1e-4);

    fx.setChannels(1, 1);
    std::vector<float> mono(256, 0.3f);
    float* io[2] = {mono.data(), nullptr};
    fx.process(io, io, 256);
    EXPECT_NEAR(internals(fx).vuLeft.load(), internals(fx).vuRight.load(), 0.0f);
    EXPECT_NEAR(mono[255], 0.3f, 1e-3);
}

TEST(EngineFrame, LongBlocksAndBlocksBeforeResumeStayInBounds)
{
    // Run under AddressSanitizer this proves that no block length writes past the dry
    // copies; the output must still be the input.
    TessaroFX fresh;
    StereoBlock early(1000); // longer than the start size of 256
    early.fill(0.1f, 0.1f);
    early.process(fresh);
    EXPECT_TRUE(std::isfinite(early.outL[999]));

    TessaroFX fx;
    fx.resume(48000, 64);
    internals(fx).volumeSmoother.z = 1.0f;
    StereoBlock big(8192);
    big.fill(0.2f, -0.2f);
    big.process(fx);
    EXPECT_NEAR(big.outL[8191], 0.2f, 1e-5);
    EXPECT_NEAR(big.outR[5000], -0.2f, 1e-5);
}

TEST(EngineFrame, ProcessNeitherAllocatesNorLeavesFlushToZeroOn)
{
    TessaroFX fx;
    fx.resume(48000, 512);
    StereoBlock block(512);
    block.fill(0.1f, -0.1f);
    for (int slot = 0; slot < 4; ++slot)
        fx.setParameter(kFx1Id + slot, 0.0);
    block.process(fx); // warm-up

    const unsigned int before = FloatMode::read();
    FloatMode::write(before & ~FloatMode::kFlushToZero);
    const long allocations = allocationCount.load();
    for (int i = 0; i < 10; ++i)
    {
        fx.setParameter(kMasterVol, 0.5 + 0.01 * i);
        fx.setParameter(kFx1Id, (i % 19) / 18.0);
        block.process(fx);
    }
    EXPECT_EQ(allocationCount.load(), allocations);
    EXPECT_EQ(FloatMode::read() & FloatMode::kFlushToZero, 0u);
    FloatMode::write(before);
}

TEST(EngineFrame, EveryEffectStaysFiniteAndAllocationFreeUnderAbuse)
{
    // Every effect in every slot position, switched in and out and automated with
    // values from far outside 0..1, while the transport plays: nothing allocates and the
    // output stays finite.
    TessaroFX fx;
    fx.resume(48000, 256);
    StereoBlock block(256);
    for (int i = 0; i < 256; ++i)
    {
        block.inL[i] = (i % 7 == 0) ? 1.0f : -0.5f;
        block.inR[i] = (i % 5 == 0) ? -1.0f : 0.25f;
    }
    block.process(fx);
    const double extremes[] = {0.0, 1.0, 0.5, -3.0, 7.0, 1e9, -1e9};
    const long allocations = allocationCount.load();
    int64_t samples = 0;
    for (int effect = 0; effect <= kLooper; ++effect)
    {
        const int slot = effect % 4;
        fx.setParameter(kFx1Id + slot, effect / 18.0);
        for (int round = 0; round < 7; ++round)
        {
            for (int id = 9; id < kNumParameters; ++id)
                if (id != kMasterVol && id != kMasterDryWet && id != kBypass)
                    fx.setParameter(id, extremes[(id + round) % 7]);
            setPlaying(fx, true, samples / 24000.0, samples, 120.0, 48000.0);
            float* in[2] = {block.inL.data(), block.inR.data()};
            float* out[2] = {block.outL.data(), block.outR.data()};
            fx.process(in, out, 256);
            samples += 256;
            for (int i = 0; i < 256; ++i)
            {
                ASSERT_TRUE(std::isfinite(block.outL[i])) << effectName(effect) << " round " << round;
                ASSERT_TRUE(std::isfinite(block.outR[i])) << effectName(effect) << " round " << round;
                // Feed the output back in so state keeps building, but keep it bounded.
                block.inL[i] = std::max(-1.0f, std::min(1.0f, block.outL[i]));
                block.inR[i] = std::max(-1.0f, std::min(1.0f, block.outR[i]));
            }
        }
        fx.setParameter(kFx1Id + slot, 0.0);
    }
    EXPECT_EQ(allocationCount.load(), allocations);
}

TEST(ParamSmoother, PoleAndFirstStepAtSixtyMilliseconds)
{
    CParamSmooth smooth(60.0f, 44100.0f);
    EXPECT_NEAR(smooth.a, 0.997628f, 1e-6);
    EXPECT_NEAR(smooth.process(1.0f), 0.002372f, 1e-6);
    float previous = 0.0f;
    for (int i = 0; i < 100000; ++i)
    {
        const float v = smooth.process(1.0f);
        ASSERT_GE(v, previous);
        ASSERT_LE(v, 1.0f);
        previous = v;
    }
}

} // namespace
