// The same sound through both formats: every scenario is rendered through the VST3 bundle
// and through the LV2 bundle, block by block with the same values and the same transport,
// and the two renders must agree to the bit. Values are chosen so single precision holds
// them exactly, since LV2 control ports carry floats where VST3 hosts send doubles.
#include "lv2_test_support.h"

namespace
{

// A parameter change sent at the start of the given zero-based block.
struct Change
{
    int block;
    int32_t id;
    double value; // normalized
};

// A transport change a host reports at the start of a block.
struct Move
{
    int block;
    bool playing;
    double bpm;
    double quarters;    // song position
    // The host's clock is overwritten only when frame is 0 or more.
    int64_t frame = -1; // -1: where the host's clock is
};

// Defaults: 16 blocks of 512 frames at 48 kHz, 8192 frames in all.
struct Scenario
{
    std::string name;
    std::vector<Change> changes;
    std::vector<Move> moves;
    double sampleRate = 48000.0;
    int block = 512;
    int blocks = 16;
};

struct Render
{
    std::vector<float> left, right;
};

// Parameters are queued on the VST3 host and transport moves are written straight into its process
// context before the block is processed.
Render renderVst3(const Scenario& s, const Signal& in)
{
    TessaroHost::InstanceOptions options;
    options.sampleRate = s.sampleRate;
    options.maxBlockSize = s.block;
    Instance plugin(options);
    Render out;
    out.left.resize(in.left.size());
    out.right.resize(in.right.size());
    auto& context = plugin.instance.context();
    for (int b = 0; b < s.blocks; ++b)
    {
        for (const Change& c : s.changes)
            if (c.block == b)
                plugin.instance.queueParameter(static_cast<Steinberg::Vst::ParamID>(c.id), c.value);
        for (const Move& m : s.moves)
            if (m.block == b)
            {
                plugin.instance.setPlaying(m.playing);
                plugin.instance.setTempo(m.bpm);
                context.projectTimeMusic = m.quarters;
                // The bar start is the song position floored to a multiple of 4 quarters: 2.5
                // gives 0, 9.0 gives 8.
                context.barPositionMusic = std::floor(m.quarters / 4.0) * 4.0;
                if (m.frame >= 0)
                    context.projectTimeSamples = m.frame;
            }
        const size_t at = static_cast<size_t>(b) * static_cast<size_t>(s.block);
        // processBlock takes non-const pointers, so the const input is cast; it is expected to
        // stay unchanged.
        float* inputs[2] = {const_cast<float*>(in.left.data() + at), const_cast<float*>(in.right.data() + at)};
        float* outputs[2] = {out.left.data() + at, out.right.data() + at};
        EXPECT_EQ(plugin.instance.processBlock(inputs, outputs, s.block), Steinberg::kResultOk);
    }
    return out;
}

// Mirrors renderVst3 through control ports, with transport moves sent as position events queued
// before the block's run.
Render renderLv2(const Scenario& s, const Signal& in)
{
    Lv2Test::Options options;
    options.sampleRate = s.sampleRate;
    options.maxBlockLength = s.block;
    Lv2Test::Instance plugin(options);
    Render out;
    if (!plugin.ok())
    {
        ADD_FAILURE() << "no LV2 instance";
        return out;
    }
    out.left.resize(in.left.size());
    out.right.resize(in.right.size());
    // The host's clock, as the VST3 side's host keeps it.
    int64_t frame = 0;
    // A stopped transport at 120 BPM is reported before the first block, so both formats start
    // from the same transport.
    plugin.queuePosition(positionOf(false, 120.0, 0.0, 0));
    for (int b = 0; b < s.blocks; ++b)
    {
        for (const Change& c : s.changes)
            if (c.block == b)
            {
                const TessaroLv2::ControlPort* port = portOf(c.id);
                EXPECT_NE(port, nullptr) << c.id;
                if (port)
                    plugin.setControl(port->symbol, TessaroLv2::portValue(*port, c.value));
            }
        for (const Move& m : s.moves)
            if (m.block == b)
            {
                if (m.frame >= 0)
                    frame = m.frame;
                plugin.queuePosition(positionOf(m.playing, m.bpm, m.quarters, frame));
            }
        const size_t at = static_cast<size_t>(b) * static_cast<size_t>(s.block);
        plugin.run(in.left.data() + at, in.right.data() + at, out.left.data() + at, out.right.data() + at,
                   static_cast<uint32_t>(s.block));
        frame += s.block;
    }
    return out;
}

// Every value of an effect's host-visible parameters at one end of its range.
std::vector<Change> extremes(int effect, double value)
{
    // The effect goes into the first slot first, then each of its parameters is set; ids without a
    // control port are skipped, so only host-visible ones take the value.
    std::vector<Change> changes{{0, kFx1Id, effectValue(effect)}};
    for (int32_t id : effectTable()[static_cast<size_t>(effect)].parameters)
        if (portOf(id))
            changes.push_back({0, id, value});
    return changes;
}

std::vector<Scenario> scenarios()
{
    std::vector<Scenario> list;
    const std::vector<Move> playing{{0, true, 120.0, 0.0}};
    // Index 0 is skipped; each other effect gets three scenarios: defaults, all lows, all highs.
    for (int e = 1; e < kNumEffects; ++e)
    {
        const std::string name = effectName(e);
        list.push_back({name + " at defaults", {{0, kFx1Id, effectValue(e)}}, playing});
        list.push_back({name + " at its lows", extremes(e, 0.0), playing});
        list.push_back({name + " at its highs", extremes(e, 1.0), playing});
    }
    // The ids one past the first slot's address the second slot; its bypass goes on at block 10
    // and off at block 12.
    list.push_back({"slot switching",
                    {{0, kFx1Id, effectValue(kReverb)},
                     {0, kFx1Id + 1, effectValue(kDelay)},
                     {4, kFx1Id, effectValue(kFlanger)},
                     {8, kFx1Id + 1, effectValue(kReverb)},
                     {10, kFx1Bypass + 1, 0.0},
                     {12, kFx1Bypass + 1, 1.0}},
                    playing});
    list.push_back({"transport start mid-bar and stop",
                    {{0, kFx1Id, effectValue(kGater)}, {0, kFx1Id + 1, effectValue(kLooper)}},
                    {{2, true, 120.0, 2.5}, {10, false, 120.0, 2.5 + 8 * 512 / 24000.0}}});
    list.push_back({"tempo change",
                    {{0, kFx1Id, effectValue(kDelay)}, {0, kFx1Id + 1, effectValue(kAutopan)}, {0, kPanSync, 1.0}},
                    {{0, true, 120.0, 0.0}, {6, true, 140.0, 6 * 512 / 24000.0}}});
    list.push_back({"loop back to the start",
                    {{0, kFx1Id, effectValue(kGater)}, {0, kFx1Id + 1, effectValue(kLooper)}},
                    {{0, true, 120.0, 0.0}, {8, true, 120.0, 0.0, 0}}});
    // The global bypass is on from block 3 to block 8 and off again from block 9.
    list.push_back({"bypass", {{0, kFx1Id, effectValue(kReverb)}, {3, kBypass, 1.0}, {9, kBypass, 0.0}}, playing});
    for (int block : {1, 64, 512, 4096})
    {
        Scenario s{"blocks of " + std::to_string(block),
                   {{0, kFx1Id, effectValue(kGater)}, {0, kFx1Id + 1, effectValue(kReverb)}},
                   playing};
        s.block = block;
        // 1-frame blocks run 8192 times, 64-frame blocks 128 times, 512-frame blocks 16 times;
        // 4096-frame blocks run max(4, 2) = 4 times, 16384 frames.
        s.blocks = std::max(4, 8192 / block);
        list.push_back(s);
    }
    for (double rate : {44100.0, 96000.0})
    {
        Scenario s{"at " + std::to_string(static_cast<int>(rate)) + " Hz",
                   {{0, kFx1Id, effectValue(kDelay)}, {0, kFx1Id + 1, effectValue(kPhaser)}},
                   playing};
        // Only the rate changes; block size and count keep their defaults.
        s.sampleRate = rate;
        list.push_back(s);
    }
    return list;
}

} // namespace

TEST(Formats, SameSoundThroughVst3AndLv2)
{
    for (const Scenario& s : scenarios())
    {
        SCOPED_TRACE(s.name);
        // One input of block × blocks frames feeds both renders.
        const Signal in(static_cast<size_t>(s.block) * static_cast<size_t>(s.blocks), s.sampleRate);
        const Render vst3 = renderVst3(s, in);
        const Render lv2 = renderLv2(s, in);
        EXPECT_EQ(firstDifference(vst3.left, lv2.left), -1);
        EXPECT_EQ(firstDifference(vst3.right, lv2.right), -1);
        // A render that is silent or a copy of its input would agree for the wrong reason.
        if (s.name.find("bypass") == std::string::npos)
        {
            EXPECT_NE(firstDifference(vst3.left, in.left), -1);
        }
    }
}

TEST(Formats, PositionAppliesAtItsFrameWithinTheBlock)
{
    // One block with the transport starting at frame 300 sounds as a host's two blocks that
    // meet there.
    const Signal in(1024, 48000.0);
    std::vector<float> oneL(1024), oneR(1024), twoL(1024), twoR(1024);
    const Lv2Test::Position stopped = positionOf(false, 120.0, 0.0, 0);
    const Lv2Test::Position start = positionOf(true, 120.0, 2.5, 300);
    // Pass 0 renders one 1024-frame block with the start queued at frame 300; pass 1 renders 300
    // frames, then 724 with the start queued between the two runs.
    for (int split : {0, 1})
    {
        Lv2Test::Instance plugin;
        ASSERT_TRUE(plugin.ok());
        plugin.setControl("fx1id", static_cast<float>(kGater));
        plugin.setControl("fx2id", static_cast<float>(kLooper));
        plugin.queuePosition(stopped);
        float* left = split ? twoL.data() : oneL.data();
        float* right = split ? twoR.data() : oneR.data();
        if (split)
        {
            plugin.run(in.left.data(), in.right.data(), left, right, 300);
            plugin.queuePosition(start);
            plugin.run(in.left.data() + 300, in.right.data() + 300, left + 300, right + 300, 724);
        }
        else
        {
            // The second argument places the position event 300 frames into the block.
            plugin.queuePosition(start, 300);
            plugin.run(in.left.data(), in.right.data(), left, right, 1024);
        }
    }
    EXPECT_EQ(firstDifference(oneL, twoL), -1);
    EXPECT_EQ(firstDifference(oneR, twoR), -1);

    // The start took effect: the same block without it sounds different.
    Lv2Test::Instance still;
    still.setControl("fx1id", static_cast<float>(kGater));
    still.setControl("fx2id", static_cast<float>(kLooper));
    still.queuePosition(stopped);
    std::vector<float> stillL(1024), stillR(1024);
    still.run(in.left.data(), in.right.data(), stillL.data(), stillR.data(), 1024);
    EXPECT_NE(firstDifference(oneL, stillL), -1);
}

TEST(Formats, StopInAnEmptyBlockAsInVst3)
{
    // Hosts carry a stop in a block of no frames; both formats follow it there.
    const Signal in(4096, 48000.0);
    Instance vst3;
    Lv2Test::Instance lv2;
    ASSERT_TRUE(lv2.ok());
    vst3.instance.queueParameter(kFx1Id, effectValue(kGater));
    vst3.instance.queueParameter(kFx1Id + 1, effectValue(kLooper));
    lv2.setControl("fx1id", static_cast<float>(kGater));
    lv2.setControl("fx2id", static_cast<float>(kLooper));
    vst3.instance.setPlaying(true);
    lv2.queuePosition(positionOf(true, 120.0, 0.0, 0));
    std::vector<float> vl(4096), vr(4096), ll(4096), lr(4096);
    // Eight blocks of 512; the stop comes before the fifth, at frame 2048.
    for (size_t at = 0; at < 4096; at += 512)
    {
        if (at == 2048)
        {
            vst3.instance.setPlaying(false);
            float* none[2] = {vl.data(), vr.data()};
            // A zero-frame block carrying only the stop; it is processed with the same buffers for
            // input and output.
            vst3.instance.processBlock(none, none, 0);
            // The LV2 side reports the song position and frame the VST3 host reached, so both stop
            // at the same place.
            lv2.queuePosition(positionOf(false, 120.0, vst3.instance.context().projectTimeMusic,
                                         vst3.instance.context().projectTimeSamples));
            // With zero frames nothing is read or written, so passing the output buffers as inputs
            // is harmless.
            lv2.run(ll.data(), lr.data(), ll.data(), lr.data(), 0);
        }
        float* inputs[2] = {const_cast<float*>(in.left.data() + at), const_cast<float*>(in.right.data() + at)};
        float* outputs[2] = {vl.data() + at, vr.data() + at};
        vst3.instance.processBlock(inputs, outputs, 512);
        lv2.run(in.left.data() + at, in.right.data() + at, ll.data() + at, lr.data() + at, 512);
    }
    EXPECT_EQ(firstDifference(vl, ll), -1);
    EXPECT_EQ(firstDifference(vr, lr), -1);
}
