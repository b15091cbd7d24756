#include "preset_test_support.h"
#include "presets/preset_file.h"

// Mutated files through the real loading path: a refused file leaves engine and controller
// as they were and sends nothing; an accepted one hands the controller exactly the chunk
// the engine applied.
TEST(PresetFuzz, MutatedFilesAreRefusedCleanlyOrAppliedWhole)
{
    ScopedHome home;
    const std::string chunk = sampleChunk("Fuzz", 0.5f);
    const struct
    {
        const char* name;
        std::string bytes;
        bool vst3;
    } seeds[] = {
        {"seed.vstpreset", buildVST3Preset(chunk), true},
        {"seed.fxp", makeVST2Preset(chunk, "FPCh"), false},
        {"seed.fxb", makeVST2Preset(chunk, "FBCh"), false},
    };

    SessionRig rig;
    std::mt19937 random(20261213u);
    int refused = 0;
    int accepted = 0;
    for (int round = 0; round < 1000; ++round)
    {
        for (const auto& seed : seeds)
        {
            const std::string path = home.path() + "/" + seed.name;
            writeBytes(path, mutatePresetBytes(seed.bytes, seed.vst3, random));
            rig.processor.received.clear();
            rig.processor.componentStates.clear();
            const std::string before = engineChunk(rig.processor.engine);

            if (rig.session.loadPreset(path))
            {
                ++accepted;
                ASSERT_EQ(rig.processor.componentStates.size(), 1u);
                std::string parsed;
                ASSERT_TRUE(readPresetEngineChunk(path, parsed));
                EXPECT_EQ(rig.processor.componentStates[0], parsed);
                EXPECT_TRUE(engineChunkIsUsable(parsed.data(), parsed.size()));
            }
            else
            {
                ++refused;
                ASSERT_EQ(engineChunk(rig.processor.engine), before) << seed.name << " round " << round;
                ASSERT_TRUE(rig.processor.componentStates.empty());
                ASSERT_TRUE(rig.processor.received.empty());
            }
        }
    }
    // Both outcomes must occur, or the mutations test nothing.
    EXPECT_GT(refused, 100);
    EXPECT_GT(accepted, 100);
}
