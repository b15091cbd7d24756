// The hand-off of state from the UI thread to the audio thread. Run under ThreadSanitizer
// to prove it race-free: one thread streams blocks while another sets and reads state.
#include <atomic>
#include <thread>

#include "test_support.h"
#include "instance/state_mailbox.h"
#include "vst3/tessaro.h"

// take_rt returns false while nothing is posted. Two posts before one take must deliver only the
// newer state, exactly once, and appliedGeneration then equals the generation post_ui returned for
// that state. A second take finds nothing.
TEST(StateHandoff, MailboxDeliversWholeStatesAndTheNewest)
{
    StateMailbox mailbox;
    EngineState a;
    // 185 values, indices 0 to 184, the same count the engine chunk helpers lay out.
    a.count = 185;
    a.values.fill(0.25);
    EngineState b = a;
    b.values.fill(0.75);
    EXPECT_FALSE(mailbox.take_rt([](const EngineState&) {}));
    mailbox.post_ui(a);
    const uint64_t gb = mailbox.post_ui(b);
    int taken = 0;
    EXPECT_TRUE(mailbox.take_rt([&](const EngineState& s) {
        ++taken;
        // Checking both the first and the last value shows that all of b arrived, not a mix with
        // a.
        EXPECT_EQ(s.values[0], 0.75);
        EXPECT_EQ(s.values[184], 0.75);
    }));
    EXPECT_EQ(taken, 1);
    EXPECT_EQ(mailbox.appliedGeneration(), gb);
    EXPECT_FALSE(mailbox.take_rt([](const EngineState&) {}));
}

// Every posted state has all values equal, so a delivered state with any value differing from
// values[0] was torn between two posts. The reader only checks what it receives and need not see
// all 5000 states.
TEST(StateHandoff, MailboxUnderConcurrentUse)
{
    StateMailbox mailbox;
    std::atomic<bool> done{false};
    std::atomic<int> torn{0};
    std::thread reader([&] {
        while (!done.load())
        {
            mailbox.take_rt([&](const EngineState& s) {
                for (int i = 1; i < 185; ++i)
                    if (s.values[i] != s.values[0])
                        torn.fetch_add(1);
            });
        }
    });
    EngineState state;
    state.count = 185;
    for (int i = 0; i < 5000; ++i)
    {
        // fill(i) converts the loop counter to double, so each post carries a distinct value.
        state.values.fill(i);
        mailbox.post_ui(state);
    }
    // done is set only after the last post, and join waits for the reader before torn is read.
    done = true;
    reader.join();
    EXPECT_EQ(torn.load(), 0);
}

TEST(StateHandoff, StreamingWhileAnotherThreadSetsAndGetsState)
{
    Instance plugin;
    std::atomic<bool> done{false};
    // Streams 64-frame stereo blocks until done is set. A failing ASSERT inside the lambda returns
    // from it, which ends this thread's loop.
    std::thread audio([&] {
        std::vector<float> l(64), r(64), ol(64), orr(64);
        float* in[2] = {l.data(), r.data()};
        float* out[2] = {ol.data(), orr.data()};
        while (!done.load(std::memory_order_relaxed))
        {
            for (int i = 0; i < 64; ++i)
                l[i] = r[i] = 0.1f * std::sin(0.2f * i);
            plugin.instance.processBlock(in, out, 64);
            for (float v : ol)
                ASSERT_TRUE(std::isfinite(v));
        }
    });

    // Each state has all its plain values equal to one number and a matching name, so a
    // torn state shows as a mix. The selectors stay at NO FX so the engine keeps them.
    int mismatches = 0;
    const int rounds = 300;
    for (int round = 0; round < rounds; ++round)
    {
        // v runs from 0.00 to 0.96 and repeats every 97 rounds; for example, round 150 gives 53 /
        // 100 = 0.53.
        const double v = (round % 97) / 100.0;
        std::vector<double> values(185, v);
        // Parameter 182 is zeroed too and is left out of the comparison below.
        values[1] = values[2] = values[3] = values[4] = 0.0;
        values[182] = 0.0;
        const std::string name = "state " + std::to_string(round);
        ASSERT_EQ(plugin.instance.setProcessorState(makeChunk(values, name)), Steinberg::kResultOk);
        // The state is read back at once, while the audio thread may be taking it, so a
        // half-applied hand-off would show up here.
        const auto back = plugin.state();
        if (chunkName(back) != name)
            ++mismatches;
        for (int id = 9; id < 185; ++id)
            if (id != 182 && chunkValue(back, id) != static_cast<double>(static_cast<float>(v)))
            {
                ++mismatches;
                break;
            }
    }
    done = true;
    audio.join();
    EXPECT_EQ(mismatches, 0);
}

TEST(StateHandoff, ProcessorLinkedDirectlyStreamsWhileStateIsSetAndRead)
{
    using namespace Steinberg;
    using namespace Steinberg::Vst;
    TessaroHost::HostApplication host;
    // Calls the processor's VST 3 interfaces directly instead of going through PluginInstance:
    // initialize, then setupProcessing for real-time 32-bit blocks of up to 128 frames at 48000
    // Hz, then setActive.
    auto* processor = new Tessaro;
    ASSERT_EQ(processor->initialize(&host), kResultOk);
    ProcessSetup setup{kRealtime, kSample32, 128, 48000.0};
    ASSERT_EQ(processor->setupProcessing(setup), kResultOk);
    ASSERT_EQ(processor->setActive(true), kResultOk);

    std::atomic<bool> done{false};
    std::thread audio([&] {
        std::vector<float> l(128), r(128);
        float* channels[2] = {l.data(), r.data()};
        AudioBusBuffers in, out;
        in.numChannels = out.numChannels = 2;
        // The input and output buses share the same channel pointers, so each block is processed
        // in place and overwrites l and r. That is why the input is rewritten before every call.
        in.channelBuffers32 = out.channelBuffers32 = channels;
        ProcessData data;
        data.numSamples = 128;
        data.symbolicSampleSize = kSample32;
        data.numInputs = data.numOutputs = 1;
        data.inputs = &in;
        data.outputs = &out;
        while (!done.load(std::memory_order_relaxed))
        {
            for (int i = 0; i < 128; ++i)
                l[i] = r[i] = 0.1f * std::sin(0.2f * i);
            processor->process(data);
        }
    });

    int mismatches = 0;
    for (int round = 0; round < 300; ++round)
    {
        const double v = (round % 89) / 100.0;
        std::vector<double> values(185, v);
        values[1] = values[2] = values[3] = values[4] = 0.0;
        values[182] = 0.0;
        TestStream in(makeChunk(values, "direct " + std::to_string(round)));
        ASSERT_EQ(processor->setState(&in), kResultOk);
        TestStream out;
        ASSERT_EQ(processor->getState(&out), kResultOk);
        // Only the name and parameter 100 are compared in this test.
        if (chunkName(out.data) != "direct " + std::to_string(round) || chunkValue(out.data, 100) != static_cast<float>(v))
            ++mismatches;
    }
    // The audio thread is joined before setActive(false) and terminate, so process never runs
    // while the processor is being shut down.
    done = true;
    audio.join();
    EXPECT_EQ(mismatches, 0);
    processor->setActive(false);
    processor->terminate();
    processor->release();
}
