// Sixteen instances on four audio threads, each thread with its own block sizes and each
// instance with its own rate, while the UI thread saves and restores states, loads and saves
// presets through the controller, moves parameters, sends every message and opens and closes
// editors, in an order drawn from a seed. The run's length comes from
// TESSARO_TORTURE_SECONDS, the seed from TESSARO_TORTURE_SEED; the sanitizer builds make the
// races and memory faults visible.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

#include "engine/parameters.h"
#include "presets/preset_file.h"
#include "presets/preset_session.h"
#include "stress/stress_support.h"
#include "tests/support/bundle_messenger.h"
#include "vst3/test_support.h"

#ifdef TESSARO_STRESS_EDITOR
#include "pluginterfaces/gui/iplugview.h"
#include "support/plug_frame_host.h"
#include "support/xtest.h"
#endif

namespace {

using Steinberg::kResultOk;

// A parameter move that the UI thread hands to a lane's audio thread.
struct Change
{
    Steinberg::Vst::ParamID id = 0;
    double value = 0.0;
};

// One instance and what its audio thread needs.
struct Lane
{
    // `ready` is false if either create or prepare fails, but the messenger and session are still
    // built. The messenger's back-pointer lets it pass the "copycomponentchunk" replies to the
    // session.
    Lane(TessaroHost::HostApplication& host, double rate, int32_t maxBlock, bool variable)
        : instance(bundle(), host), rate(rate), maxBlock(maxBlock), variableBlocks(variable)
    {
        std::string error;
        TessaroHost::InstanceOptions options;
        options.sampleRate = rate;
        options.maxBlockSize = maxBlock;
        ready = instance.create(error) && instance.prepare(options, error);
        EXPECT_TRUE(ready) << error;
        messenger = std::make_unique<BundleMessenger>(host, instance);
        session = std::make_unique<PresetSession>(messenger.get());
        messenger->session = session.get();
    }

    TessaroHost::PluginInstance instance;
    double rate;
    int32_t maxBlock;
    bool variableBlocks;
    bool ready = false;
    std::unique_ptr<BundleMessenger> messenger;
    std::unique_ptr<PresetSession> session;
    // A ring of 4096 slots holds at most 4095 changes; a push onto a full ring returns false and
    // the change is lost.
    stress::SpscQueue<Change, 4096> changes;
    // Written by the audio thread and read by the UI thread once the audio threads are joined.
    std::atomic<int64_t> blocks{0};
    std::atomic<int64_t> nonFinite{0};
};

void audioThread(std::vector<Lane*> lanes, const std::atomic<bool>& stop, uint32_t seed)
{
    // 8192 frames fits the largest block size of any thread.
    std::vector<float> inL(8192), inR(8192), outL(8192), outR(8192);
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    // `stop` is checked only between full rounds over this thread's lanes.
    while (!stop.load(std::memory_order_acquire))
    {
        for (Lane* lane : lanes)
        {
            Change change;
            // At most 120 queued changes are applied per lane per block. They go only to the
            // processor, since the UI thread has already set the controller.
            for (int n = 0; n < 120 && lane->changes.pop(change); ++n)
                lane->instance.queueProcessorParameter(change.id, change.value);
            // With variable blocks, each block draws a size from 1 to maxBlock; for maxBlock 64
            // that is 1 to 64 frames.
            const int32_t frames = lane->variableBlocks
                                       ? std::uniform_int_distribution<int32_t>(1, lane->maxBlock)(random)
                                       : lane->maxBlock;
            for (int32_t i = 0; i < frames; ++i)
            {
                inL[i] = noise(random);
                inR[i] = noise(random);
            }
            float* in[2] = {inL.data(), inR.data()};
            float* out[2] = {outL.data(), outR.data()};
            lane->instance.processBlock(in, out, frames);
            // Counts blocks containing a non-finite sample, not samples.
            if (!stress::allFinite(outL.data(), frames) || !stress::allFinite(outR.data(), frames))
                lane->nonFinite.fetch_add(1, std::memory_order_relaxed);
            lane->blocks.fetch_add(1, std::memory_order_relaxed);
        }
    }
}

#ifdef TESSARO_STRESS_EDITOR
// One host window under Xvfb in which the UI thread opens the editor of one instance at a
// time, with the run loop that drives its redraws and idle ticks.
struct EditorHost
{
    EditorHost()
        : running(tessaro::xtest::sharedXvfb().isRunning()),
          loop(VSTGUI::owned(new tessaro::xtest::TestRunLoop())), frame(*loop), window(760, 470)
    {
    }

    // Any open view is closed first, so only one editor exists at a time. A failed assertion
    // returns early, leaving `view` as it stands.
    void open(Steinberg::Vst::IEditController* controller)
    {
        close();
        view = controller->createView(Steinberg::Vst::ViewType::kEditor);
        ASSERT_NE(view, nullptr);
        view->setFrame(&frame);
        ASSERT_EQ(view->attached(window.handle(), Steinberg::kPlatformTypeX11EmbedWindowID), kResultOk);
        ++opened;
    }

    // The view is detached before its frame is cleared and it is released. The loop then runs for
    // 5 so pending work from the closed editor is processed.
    void close()
    {
        if (!view)
            return;
        view->removed();
        view->setFrame(nullptr);
        view->release();
        view = nullptr;
        loop->runFor(5);
    }

    bool running;
    VSTGUI::SharedPointer<tessaro::xtest::TestRunLoop> loop;
    tessaro::xtest::TestPlugFrame frame;
    tessaro::xtest::HostWindow window;
    Steinberg::IPlugView* view = nullptr;
    int opened = 0;
};
#endif

} // namespace

TEST(HostTorture, SixteenInstancesOnFourAudioThreadsWhileTheUiThreadWorks)
{
    TemporaryHome home;
    const double seconds = stress::setting("TESSARO_TORTURE_SECONDS", 60.0);
    const auto seed = static_cast<uint32_t>(stress::setting("TESSARO_TORTURE_SEED", 20261214.0));
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    // Draws uniformly from 0 to n − 1, so n must be at least 1.
    auto pick = [&random](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(random); };

    // Each audio thread has its own block sizes; each instance its own rate.
    const double rates[] = {8000, 22050, 44100, 48000, 88200, 96000, 176400, 192000};
    const struct
    {
        int32_t maxBlock;
        bool variable;
    } threads[] = {{64, true}, {256, false}, {1024, true}, {8192, false}};
    TessaroHost::HostApplication host;
    std::vector<std::unique_ptr<Lane>> lanes;
    for (int i = 0; i < 16; ++i)
    {
        // Because 3 and 8 share no factor, (i × 3) % 8 visits all eight rates over any eight
        // lanes; lane 1 gets rates[3], 48000. The block settings i % 4 match the thread that takes
        // the lane below, lanes t, t + 4, t + 8 and t + 12.
        lanes.push_back(std::make_unique<Lane>(host, rates[(i * 3) % 8], threads[i % 4].maxBlock, threads[i % 4].variable));
        ASSERT_TRUE(lanes.back()->ready);
        lanes.back()->instance.setPlaying(i % 2 == 0);
        // Tempos run from 60 to 285 in steps of 15.
        lanes.back()->instance.setTempo(60.0 + 15.0 * i);
    }

    // A few preset files to load, from states other instances could have saved.
    const std::string presets = home.path + "/presets";
    mkdir(presets.c_str(), 0775);
    std::vector<std::string> presetPaths;
    std::vector<std::vector<uint8_t>> states;
    // The first four lanes get random settings. Each state and preset written here seeds `states`
    // and `presetPaths`, which later operations draw from and overwrite.
    for (int p = 0; p < 4; ++p)
    {
        Lane& lane = *lanes[p];
        for (int id = 0; id < kNumParameters; ++id)
            if (parameterTable()[id].kind != ParamKind::Unregistered && id != kBypass && id != kProgramList)
                lane.instance.queueParameter(id, std::uniform_real_distribution<double>(0.0, 1.0)(random));
        // Flushed so the state read next includes the queued values.
        lane.instance.flushParameters();
        std::vector<uint8_t> state;
        ASSERT_TRUE(lane.instance.getProcessorState(state));
        states.push_back(state);
        const std::string path = presets + "/preset " + std::to_string(p) + ".vstpreset";
        ASSERT_TRUE(lane.session->writeVST3Preset(path));
        presetPaths.push_back(path);
    }

#ifdef TESSARO_STRESS_EDITOR
    EditorHost editors;
    ASSERT_TRUE(editors.running) << "Xvfb could not be started";
    ASSERT_TRUE(editors.window.isValid());
#endif

    std::atomic<bool> stop{false};
    std::vector<std::thread> audio;
    for (int t = 0; t < 4; ++t)
    {
        std::vector<Lane*> mine;
        for (int i = t; i < 16; i += 4)
            mine.push_back(lanes[i].get());
        // Each audio thread gets its own seed, separate from the UI thread's generator; `stop` is
        // passed by reference through std::cref.
        audio.emplace_back(audioThread, mine, std::cref(stop), seed + 1 + t);
    }

    const auto start = std::chrono::steady_clock::now();
    auto elapsed = [&start] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); };
    int64_t operations[8] = {};
    // Runs until the time is up or any assertion has failed.
    while (elapsed() < seconds && !::testing::Test::HasFailure())
    {
        Lane& lane = *lanes[pick(lanes.size())];
        auto& instance = lane.instance;
        const size_t operation = pick(8);
        ++operations[operation];
        switch (operation)
        {
        case 0: // save the state, as a project save does
        {
            std::vector<uint8_t> state;
            ASSERT_TRUE(instance.getProcessorState(state));
            ASSERT_GE(state.size(), 1489u);
            // Replaces a random stored state, so later restores and messages use states saved
            // mid-run.
            states[pick(states.size())] = state;
            break;
        }
        case 1: // restore a state into both halves, as a project load does
        {
            const auto& state = states[pick(states.size())];
            ASSERT_EQ(instance.setProcessorState(state), kResultOk);
            // Both the processor and the controller receive the same state, keeping the two halves
            // matched.
            ASSERT_EQ(instance.setControllerComponentState(state), kResultOk);
            break;
        }
        case 2: // load a preset through the controller's session
            ASSERT_TRUE(lane.session->loadPreset(presetPaths[pick(presetPaths.size())]));
            break;
        case 3: // save one
            ASSERT_TRUE(lane.session->writeVST3Preset(presetPaths[pick(presetPaths.size())]));
            break;
        case 4: // move parameters as the editor does: the controller now, the processor next block
            for (int k = 0; k < 8; ++k)
            {
                const auto id = static_cast<Steinberg::Vst::ParamID>(pick(kNumParameters));
                if (id == kProgramList || parameterTable()[id].kind == ParamKind::Unregistered)
                    continue;
                // kBypass is always moved to 0.0; every other parameter gets a random value.
                const double value = id == kBypass ? 0.0 : std::uniform_real_distribution<double>(0.0, 1.0)(random);
                instance.controller()->setParamNormalized(id, value);
                lane.changes.push({id, value});
            }
            break;
        case 5: // every message the processor understands
        {
            const auto& state = states[pick(states.size())];
            for (const char* key : {"linuxtimer", "getpresetname", "getcurrentpresetindex", "getchunk"})
                instance.sendToProcessor("IntMessage", key, 1);
            // pick(8) − 1 sends an index from −1 to 6.
            instance.sendToProcessor("IntMessage", "savecurrentpresetindex", static_cast<int64_t>(pick(8)) - 1);
            ASSERT_EQ(instance.sendToProcessor("BinaryMessage", "setchunkvst2", state.data(),
                                               static_cast<uint32_t>(state.size())),
                      kResultOk);
            // Each chunk sent to the processor is followed by the same state to the controller.
            ASSERT_EQ(instance.setControllerComponentState(state), kResultOk);
            ASSERT_EQ(instance.sendToProcessor("BinaryMessage", "LoadVST3Preset", state.data(),
                                               static_cast<uint32_t>(state.size())),
                      kResultOk);
            ASSERT_EQ(instance.setControllerComponentState(state), kResultOk);
            const std::string name = "Torture " + std::to_string(pick(100));
            instance.sendToProcessor("BinaryMessage", "changepresetname", name.data(),
                                     static_cast<uint32_t>(name.size()));
            break;
        }
        case 6: // open or close an editor
#ifdef TESSARO_STRESS_EDITOR
            // When a view is open, it is closed about half the time; otherwise an editor opens on
            // this lane's controller. Without the editor build, this case is only counted.
            if (editors.view && pick(2) == 0)
                editors.close();
            else
                editors.open(instance.controller());
#endif
            break;
        // Index 7 is the only remaining case.
        default: // let the UI breathe: the editor's redraws and ticks, or a short pause
#ifdef TESSARO_STRESS_EDITOR
            editors.loop->runFor(static_cast<int>(1 + pick(30)));
#else
            std::this_thread::sleep_for(std::chrono::milliseconds(1 + pick(5)));
#endif
            break;
        }
        // The host's message log would otherwise grow for the whole run.
        if (instance.messages().size() > 256)
            instance.messages().clear();
    }

    // Release pairs with the acquire loads in audioThread, and the threads are joined before the
    // lanes are inspected or destroyed.
    stop.store(true, std::memory_order_release);
    for (auto& thread : audio)
        thread.join();
#ifdef TESSARO_STRESS_EDITOR
    editors.close();
#endif

    int64_t blocks = 0;
    for (auto& lane : lanes)
    {
        // Every lane must have processed at least one block.
        EXPECT_GT(lane->blocks.load(), 0) << "an audio thread starved";
        EXPECT_EQ(lane->nonFinite.load(), 0);
        blocks += lane->blocks.load();
        // Quiet again, every instance still round-trips its state exactly.
        std::vector<uint8_t> first, second;
        // Get, set, get must give identical bytes.
        ASSERT_TRUE(lane->instance.getProcessorState(first));
        ASSERT_EQ(lane->instance.setProcessorState(first), kResultOk);
        ASSERT_TRUE(lane->instance.getProcessorState(second));
        EXPECT_EQ(first, second);
        lane->instance.destroy();
    }
    // The printed operation counts follow the switch's case order, 0 to 7.
    std::printf("torture: %.0f s, seed %u, %lld blocks, operations save %lld restore %lld preset-load %lld "
                "preset-save %lld parameters %lld messages %lld editor %lld idle %lld\n",
                elapsed(), seed, static_cast<long long>(blocks), static_cast<long long>(operations[0]),
                static_cast<long long>(operations[1]), static_cast<long long>(operations[2]),
                static_cast<long long>(operations[3]), static_cast<long long>(operations[4]),
                static_cast<long long>(operations[5]), static_cast<long long>(operations[6]),
                static_cast<long long>(operations[7]));
}
