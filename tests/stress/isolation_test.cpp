// Instances share a module but nothing mutable: two instances with different settings, fed
// the same input, sound exactly as each does alone, whether their blocks interleave on one
// thread or run at once on two, and whether an editor opens (fonts, settings file, the
// module's random generator) in the middle.

#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "engine/parameters.h"
#include "stress/stress_support.h"
#include "vst3/test_support.h"

#ifdef TESSARO_STRESS_EDITOR
#include "pluginterfaces/gui/iplugview.h"
#include "support/plug_frame_host.h"
#include "support/xtest.h"
#endif

namespace {

constexpr int32_t kFrames = 256;
constexpr int kBlocks = 400;

// Every host-visible value from the seed, then the four slots on with the given effects.
void applySettings(Instance& instance, uint32_t seed, const int (&effects)[4])
{
    std::mt19937 random(seed);
    for (int id = 0; id < kNumParameters; ++id)
        if (parameterTable()[id].kind != ParamKind::Unregistered && id != kProgramList && id != kBypass)
            instance.instance.queueParameter(id, std::uniform_real_distribution<double>(0.0, 1.0)(random));
    for (int slot = 0; slot < 4; ++slot)
    {
        instance.instance.queueParameter(kFx1Id + slot, effects[slot] / 18.0);
        instance.instance.queueParameter(kFx1Bypass + slot, 1.0);
    }
    instance.instance.queueParameter(kMasterDryWet, 1.0);
    instance.instance.flushParameters();
}

struct Voice
{
    Voice(uint32_t seed, const int (&effects)[4]) : input(kFrames * kBlocks)
    {
        applySettings(instance, seed, effects);
        instance.instance.setPlaying(true);
        std::mt19937 random(7);
        for (float& x : input)
            x = std::uniform_real_distribution<float>(-0.5f, 0.5f)(random);
    }

    // One more block of the shared input; its output appended.
    void step()
    {
        std::vector<float> left(input.begin() + block * kFrames, input.begin() + (block + 1) * kFrames);
        std::vector<float> right = left;
        float* in[2] = {left.data(), right.data()};
        float* out[2] = {left.data(), right.data()};
        instance.instance.processBlock(in, out, kFrames);
        output.insert(output.end(), left.begin(), left.end());
        output.insert(output.end(), right.begin(), right.end());
        ++block;
    }

    void runAll()
    {
        while (block < kBlocks)
            step();
    }

    Instance instance;
    std::vector<float> input;
    std::vector<float> output;
    int block = 0;
};

// Effects that keep noise generators, delay lines, tempo-locked state and long tails.
const int kEffectsA[4] = {kDelay, kHpFilter, kReverb, kGater};
const int kEffectsB[4] = {kLpFilter, kDelay, kStChorus, kLooper};

} // namespace

TEST(Isolation, TwoInstancesSoundAsEachAloneInterleavedOrOnTwoThreads)
{
    TemporaryHome home;
    Voice aloneA(1, kEffectsA);
    aloneA.runAll();
    Voice aloneB(2, kEffectsB);
    aloneB.runAll();
    ASSERT_NE(aloneA.output, aloneB.output);

    {
        Voice a(1, kEffectsA);
        Voice b(2, kEffectsB);
#ifdef TESSARO_STRESS_EDITOR
        ASSERT_TRUE(tessaro::xtest::sharedXvfb().isRunning());
        auto loop = VSTGUI::owned(new tessaro::xtest::TestRunLoop());
        tessaro::xtest::TestPlugFrame frame(*loop);
        tessaro::xtest::HostWindow window(760, 470);
        Steinberg::IPlugView* view = nullptr;
#endif
        for (int i = 0; i < kBlocks; ++i)
        {
            a.step();
            b.step();
#ifdef TESSARO_STRESS_EDITOR
            // The editor of one instance opens, ticks and closes (writing the settings file)
            // while both play.
            if (i == kBlocks / 4)
            {
                view = a.instance.instance.controller()->createView(Steinberg::Vst::ViewType::kEditor);
                ASSERT_NE(view, nullptr);
                view->setFrame(&frame);
                ASSERT_EQ(view->attached(window.handle(), Steinberg::kPlatformTypeX11EmbedWindowID), Steinberg::kResultOk);
            }
            if (view)
                loop->runFor(2);
            if (i == kBlocks / 2 && view)
            {
                view->removed();
                view->setFrame(nullptr);
                view->release();
                view = nullptr;
            }
#endif
        }
        EXPECT_EQ(a.output, aloneA.output) << "interleaved, the first instance sounds different";
        EXPECT_EQ(b.output, aloneB.output) << "interleaved, the second instance sounds different";
    }
    {
        Voice a(1, kEffectsA);
        Voice b(2, kEffectsB);
        std::thread other([&b] { b.runAll(); });
        a.runAll();
        other.join();
        EXPECT_EQ(a.output, aloneA.output) << "on two threads, the first instance sounds different";
        EXPECT_EQ(b.output, aloneB.output) << "on two threads, the second instance sounds different";
    }
}
