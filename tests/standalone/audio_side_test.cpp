// The standalone's audio thread without JACK: MIDI that lands inside a period changes the
// sound from its frame on, learning and forgetting controllers, programs by bank.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "engine/engine_state.h"
#include "engine/parameters.h"
#include "presets/preset_file.h"
#include "standalone/audio_side.h"

namespace {

// Frames handled per run call.
constexpr uint32_t kPeriod = 256;

struct Rig
{
    TessaroInstance instance;
    // Declared after instance, so instance is built before the audio side that refers to it.
    AudioSide audio{instance};
    // One input buffer feeds both input channels, and each output channel has its own buffer.
    std::vector<float> in = std::vector<float>(kPeriod), out[2] = {std::vector<float>(kPeriod), std::vector<float>(kPeriod)};

    // The audio side is prepared at 48 kHz before any period is processed.
    Rig() { audio.prepare_ui(48000.0); }

    void run(std::vector<AudioSide::MidiEvent> midi = {})
    {
        // The phase continues from frames, so consecutive periods join without a jump, and two
        // rigs run in step get identical input.
        for (uint32_t i = 0; i < kPeriod; ++i)
            in[i] = 0.5f * static_cast<float>(std::sin(0.03 * (i + frames)));
        frames += kPeriod;
        const float* inputs[2] = {in.data(), in.data()};
        float* outputs[2] = {out[0].data(), out[1].data()};
        audio.process_rt(inputs, outputs, kPeriod, midi.data(), static_cast<uint32_t>(midi.size()), nullptr);
    }

    // Drains the queue, so a call also throws away events a test does not want.
    std::vector<AudioSide::Event> events()
    {
        std::vector<AudioSide::Event> all;
        AudioSide::Event e;
        while (audio.popEvent_ui(e))
            all.push_back(e);
        return all;
    }

    uint32_t frames = 0;
};

AudioSide::MidiEvent cc(uint32_t frame, uint8_t controller, uint8_t value)
{
    // 0xB0 is a control change on the first channel, three bytes long.
    return {frame, {0xB0, controller, value}, 3};
}

AudioSide::MidiEvent program(uint32_t frame, uint8_t number)
{
    // 0xC0 is a program change; only two bytes count, so the third is padding.
    return {frame, {0xC0, number, 0}, 2};
}

TEST(StandaloneAudio, ALearnedControllerMovesItsControlFromItsFrameOn)
{
    Rig learned, plain;
    for (Rig* rig : {&learned, &plain})
    {
        rig->audio.learn_ui(kMasterVol);
        // Both rigs get the same controller message, so their histories match; only learned was
        // waiting to learn.
        rig->run({cc(0, 7, 127)});
    }
    plain.events();
    auto events = learned.events();
    ASSERT_GE(events.size(), 1u);
    EXPECT_EQ(events[0].type, AudioSide::Event::Learned);
    EXPECT_EQ(events[0].parameter, kMasterVol);
    EXPECT_EQ(learned.audio.mapping(7), kMasterVol);
    // Learning ends after the first controller is mapped.
    EXPECT_EQ(learned.audio.learning(), AudioSide::kNoParameter);

    // Let the volume settle at full, then pull it down at frame 100 of one period.
    for (int i = 0; i < 40; ++i)
    {
        learned.run();
        plain.run();
    }
    learned.events();
    plain.run();
    // The controller lands at frame 100. Frames 0-99 must match the plain rig exactly, and the sum
    // over frames 200-255 must fall below 80% of the plain rig's sum.
    learned.run({cc(100, 7, 0)});
    for (uint32_t i = 0; i < 100; ++i)
        ASSERT_EQ(learned.out[0][i], plain.out[0][i]) << "before the controller's frame, frame " << i;
    double after = 0.0, reference = 0.0;
    for (uint32_t i = 200; i < kPeriod; ++i)
    {
        after += std::fabs(learned.out[0][i]);
        reference += std::fabs(plain.out[0][i]);
    }
    EXPECT_LT(after, 0.8 * reference) << "the volume falls within the same period";
    events = learned.events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].type, AudioSide::Event::ParameterMoved);
    EXPECT_EQ(events[0].value, 0.0f) << "the editor hears where the control went";

    // Learning another controller for the same control replaces the old one; forgetting
    // removes it.
    learned.audio.learn_ui(kMasterVol);
    // Learning controller 11 for the same control moves the mapping there and clears controller 7.
    learned.run({cc(3, 11, 64)});
    EXPECT_EQ(learned.audio.mapping(11), kMasterVol);
    EXPECT_EQ(learned.audio.mapping(7), AudioSide::kNoParameter);
    learned.audio.forget_ui(kMasterVol);
    EXPECT_EQ(learned.audio.mapping(11), AudioSide::kNoParameter);
}

TEST(StandaloneAudio, ProgramChangeChoosesInTheBankAndAppliesAtItsFrame)
{
    ProgramList list;
    // Three programs built from each parameter's engineStart, differing only in master volume: 0,
    // 0.2 and 0.4.
    for (int i = 0; i < 3; ++i)
    {
        std::array<float, kNumParameters> values{};
        for (int32_t id = 0; id < kNumParameters; ++id)
            values[static_cast<size_t>(id)] = static_cast<float>(parameterTable()[static_cast<size_t>(id)].engineStart);
        values[kMasterVol] = 0.2f * static_cast<float>(i);
        const std::string chunk = buildEngineChunk(values, "");
        list.programs.push_back({"/p" + std::to_string(i), "Preset " + std::to_string(i), parseEngineChunk(chunk.data(), chunk.size())});
    }
    // Bank 0 holds programs 0, 1 and 2; bank 1 holds 0 and 1; bank 2 holds only 2.
    list.banks = {{0, 1, 2}, {0, 1}, {2}};

    Rig rig;
    rig.audio.setPrograms_ui(&list);
    // With no bank chosen, program 1 of bank 0 is list entry 1, so master volume becomes 0.2.
    rig.run({program(10, 1)});
    auto events = rig.events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].program, 1);
    EXPECT_EQ(rig.instance.parameter(kMasterVol), 0.2f);
    EXPECT_EQ(rig.instance.presetName_ui(), "Preset 1");

    // Controller 0 with value 2 selects bank 2 before the program change at frame 5, so program 0
    // there is list entry 2 (volume 0.4).
    rig.run({cc(0, 0, 2), program(5, 0)});
    events = rig.events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].program, 2) << "bank 2 holds the third preset only";

    // Bank 2 has a single entry, so program 9 is ignored and the volume stays at 0.4.
    rig.run({program(0, 9)});
    EXPECT_TRUE(rig.events().empty()) << "no such program: nothing changes";
    EXPECT_NEAR(rig.instance.parameter(kMasterVol), 0.4f, 1e-6);
}

TEST(StandaloneAudio, APausedAudioThreadIsSilentAndLeavesTheEngineAlone)
{
    Rig rig;
    rig.run();
    rig.audio.requestPause_ui();
    // The pause takes hold on the next period, which must be all zeros.
    rig.run();
    EXPECT_TRUE(rig.audio.isPaused_ui());
    for (float v : rig.out[0])
        ASSERT_EQ(v, 0.0f);
    // Preparing at a new rate works while paused; after resuming, the output carries sound again.
    ASSERT_TRUE(rig.audio.prepare_ui(96000.0));
    rig.audio.resume_ui();
    rig.run();
    EXPECT_FALSE(rig.audio.isPaused_ui());
    bool sound = false;
    for (float v : rig.out[0])
        sound = sound || v != 0.0f;
    EXPECT_TRUE(sound);
}

} // namespace
