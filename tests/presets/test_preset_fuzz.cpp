#include <random>

#include "preset_test_support.h"
#include "presets/preset_file.h"

namespace {

// Offsets where a size or count lives in each format: mutations aimed there reach the
// checks that plain bit flips rarely hit.
std::vector<size_t> sizeFieldOffsets(const std::string& file, bool vst3)
{
    if (!vst3)
        return {4, 24, 56, 60 + 4, 156, 160 + 4};
    const size_t n = file.size() - 128;
    return {40, 48 + 4, 84 + n, 92 + n, 100 + n, 112 + n, 120 + n};
}

std::string mutate(std::string file, bool vst3, std::mt19937& random)
{
    auto pick = [&random](size_t limit) {
        return limit == 0 ? size_t(0) : std::uniform_int_distribution<size_t>(0, limit - 1)(random);
    };
    const int mutations = 1 + static_cast<int>(pick(4));
    for (int m = 0; m < mutations && !file.empty(); ++m)
    {
        switch (pick(7))
        {
        case 0: // flip one bit
            file[pick(file.size())] ^= static_cast<char>(1 << pick(8));
            break;
        case 1: // random byte
            file[pick(file.size())] = static_cast<char>(pick(256));
            break;
        case 2: // truncate
            file.resize(pick(file.size()));
            break;
        case 3: // insert garbage
            file.insert(pick(file.size() + 1), std::string(1 + pick(16), static_cast<char>(pick(256))));
            break;
        case 4: // erase a run
        {
            const size_t at = pick(file.size());
            file.erase(at, 1 + pick(16));
            break;
        }
        default: // an extreme value in a size field
        {
            const auto fields = sizeFieldOffsets(file, vst3);
            const size_t at = fields[pick(fields.size())];
            static const uint32_t extremes[] = {0u, 1u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu, 200u, 1489u};
            const uint32_t value = extremes[pick(std::size(extremes))];
            for (size_t i = 0; i < 4 && at + i < file.size(); ++i)
                file[at + i] = static_cast<char>(value >> (8 * (vst3 ? i : 3 - i)));
            break;
        }
        }
    }
    return file;
}

} // namespace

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
            writeBytes(path, mutate(seed.bytes, seed.vst3, random));
            rig.processor.received.clear();
            rig.controller->componentStates.clear();
            const std::string before = engineChunk(rig.processor.engine);

            if (rig.session.loadPreset(path))
            {
                ++accepted;
                ASSERT_EQ(rig.controller->componentStates.size(), 1u);
                std::string parsed;
                ASSERT_TRUE(readPresetEngineChunk(path, parsed));
                EXPECT_EQ(rig.controller->componentStates[0], parsed);
                EXPECT_TRUE(engineChunkIsUsable(parsed.data(), parsed.size()));
            }
            else
            {
                ++refused;
                ASSERT_EQ(engineChunk(rig.processor.engine), before) << seed.name << " round " << round;
                ASSERT_TRUE(rig.controller->componentStates.empty());
                ASSERT_TRUE(rig.processor.received.empty());
            }
        }
    }
    // Both outcomes must occur, or the mutations test nothing.
    EXPECT_GT(refused, 100);
    EXPECT_GT(accepted, 100);
}
