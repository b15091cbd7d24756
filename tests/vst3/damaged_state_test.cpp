/*
 * Restores corrupted parameter states into plugin instances and checks three things. No restore
 * may drive the output above +24 dBFS. A host-visible value outside 0..1 makes the whole state be
 * refused, on the host's setState path and on both editor message paths. Engine-only values
 * outside that range still load. arrangement builds a full 185-value state from the parameter
 * table with four effect slots filled, flipBit and a list of huge values corrupt one entry at a
 * time, restore sends a chunk down one of the three paths, and peakOf measures the rendered
 * output.
 */
#include <cfloat>

#include "test_support.h"
#include "engine/parameters.h"

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

// +24 dBFS: far above anything a sane setting gives for a full-scale input, far below
// what a damaged value applied as it stands gives.
constexpr float kCeiling = 15.85f;

// Four slots of effects per arrangement; together they cover all eighteen.
constexpr int kArrangements[][4] = {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}, {13, 14, 15, 16}, {17, 18, 0, 0}};

// Each value starts at the table's default: the engine start for unregistered entries, the
// registered default for the rest. Slots 1..4 then get effect numbers scaled by 1/18, so effect 9
// becomes 0.5 and a slot of 0 becomes 0.0. Ids 5..8 and the master volume are set to 1.0.
std::vector<double> arrangement(const int (&slots)[4])
{
    std::vector<double> values(185);
    const auto& table = parameterTable();
    for (int id = 0; id < 185; ++id)
        values[id] = table[id].kind == ParamKind::Unregistered ? table[id].engineStart : table[id].registeredDefault;
    for (int s = 0; s < 4; ++s)
    {
        values[1 + s] = slots[s] / 18.0;
        values[5 + s] = 1.0;
    }
    values[kMasterVol] = 1.0;
    return values;
}

// Copies the double's 64 bits out, toggles one bit and copies them back. IEEE 754 puts the sign at
// bit 63, the exponent at bits 52..62 and the mantissa at bits 0..51. Flipping bit 63 of 1.0 gives
// -1.0, and flipping bit 62 of 1.0 (0x3FF0...) gives 0x7FF0..., which is +inf.
double flipBit(double value, int bit)
{
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    bits ^= uint64_t(1) << bit;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// The tests demand refusal only for out-of-range values in entries that are not Unregistered.
bool hostVisible(int id)
{
    return parameterTable()[id].kind != ParamKind::Unregistered;
}

// The ways a chunk reaches the engine: the host's project restore and the editor's two
// state messages.
enum class Path
{
    setState,
    vst2Chunk,
    vst3Preset,
};

// The two message paths carry the same bytes under the keys the editor uses, with the size
// narrowed to 32 bits. A Path outside the three cases falls through to kResultFalse.
tresult restore(Instance& plugin, Path path, const std::vector<uint8_t>& chunk)
{
    switch (path)
    {
    case Path::setState:
        return plugin.instance.setProcessorState(chunk);
    case Path::vst2Chunk:
        return plugin.instance.sendToProcessor("BinaryMessage", "setchunkvst2", chunk.data(),
                                               static_cast<uint32_t>(chunk.size()));
    case Path::vst3Preset:
        return plugin.instance.sendToProcessor("BinaryMessage", "LoadVST3Preset", chunk.data(),
                                               static_cast<uint32_t>(chunk.size()));
    }
    return kResultFalse;
}

// A NaN or infinite sample counts as infinity. Without that, std::max(peak, NaN) would return
// peak, because peak < NaN is false, and a NaN would slip under the ceiling.
float peakOf(const std::vector<std::vector<float>>& out)
{
    float peak = 0.0f;
    for (const auto& channel : out)
        for (float v : channel)
            peak = std::max(peak, std::isfinite(v) ? std::fabs(v) : INFINITY);
    return peak;
}

} // namespace

TEST(DamagedState, NoRestoreOfADamagedStateLiftsTheOutputAboveTwentyFourDecibels)
{
    for (const auto& slots : kArrangements)
    {
        SCOPED_TRACE(testing::Message() << "effects " << slots[0] << " " << slots[1] << " " << slots[2] << " "
                                        << slots[3]);
        const auto base = arrangement(slots);
        Instance plugin;
        // The intact base state must load and stay under the ceiling first, so a later failure can
        // only come from the damage.
        ASSERT_EQ(plugin.instance.setProcessorState(makeChunk(base, "base")), kResultOk);
        ASSERT_LE(peakOf(plugin.run(4, 256, 1.0f)), kCeiling);

        std::vector<double> damaged;
        // Every attempt loads into the same instance that already took all earlier attempts. The
        // negated range test also catches NaN. Whether the state is refused or applied, one block
        // of full-scale input must stay under 15.85, which is 20·log10(15.85) ≈ 24 dB.
        auto attempt = [&](int id, const char* what) {
            const tresult result = plugin.instance.setProcessorState(makeChunk(damaged, "damaged"));
            if (hostVisible(id) && !(damaged[id] >= 0.0 && damaged[id] <= 1.0))
            {
                EXPECT_EQ(result, kResultFalse) << what << " in " << id;
            }
            const float peak = peakOf(plugin.run(1, 256, 1.0f));
            ASSERT_LE(peak, kCeiling) << what << " in " << id << " = " << damaged[id];
        };
        // 185 ids times 16 bit flips and 5 huge values gives 3885 attempts per arrangement.
        for (int id = 0; id < 185; ++id)
        {
            // The sign, every exponent bit, and mantissa bits from the top to the bottom.
            for (int bit : {63, 62, 61, 60, 59, 58, 57, 56, 55, 54, 53, 52, 51, 44, 30, 0})
            {
                damaged = base;
                damaged[id] = flipBit(base[id], bit);
                attempt(id, "bit flip");
            }
            // 1e37 and FLT_MAX are still finite as floats, so these test magnitude rather than
            // infinity; 1e4 is large but ordinary.
            for (double huge : {1e37, -1e37, static_cast<double>(FLT_MAX), -static_cast<double>(FLT_MAX), 1e4})
            {
                damaged = base;
                damaged[id] = huge;
                attempt(id, "huge value");
            }
        }
    }
}

TEST(DamagedState, AStateWithAHostValueOutsideTheUnitRangeIsRefusedWholeOnEveryPath)
{
    struct Damage
    {
        const char* what;
        int id;
        double value;
    };
    const Damage damages[] = {
        {"master volume far above 1", kMasterVol, 1e37},
        {"dry/wet just below 0", kMasterDryWet, -1e-9},
        {"last value just above 1", kSettingsTab, 1.0000001},
        {"bypass of the program list", kProgramList, 2.0},
        {"gater step negative", kStepValue1 + 5, -3.0},
    };
    // Every damage is tried on every path, each time with a fresh instance.
    const Path paths[] = {Path::setState, Path::vst2Chunk, Path::vst3Preset};
    for (const auto& damage : damages)
        for (Path path : paths)
        {
            SCOPED_TRACE(testing::Message() << damage.what << " via path " << static_cast<int>(path));
            Instance plugin;
            auto values = arrangement(kArrangements[0]);
            // Dry/wet and delay mix are given non-default values so that the kept state can be
            // told apart.
            values[kMasterDryWet] = 0.3;
            values[kDelayMix] = 0.9;
            ASSERT_EQ(plugin.instance.setProcessorState(makeChunk(values, "kept")), kResultOk);
            plugin.run(1, 64);
            const auto before = plugin.state();

            // Every other value differs, so anything applied would show.
            auto damaged = values;
            // v becomes 0.5·v + 0.25, which moves [0, 1] into [0.25, 0.75] and changes every value
            // except 0.5 (0.0 → 0.25, 1.0 → 0.75). The program list is skipped.
            for (int id = 0; id < 185; ++id)
                if (hostVisible(id) && id != kProgramList)
                    damaged[id] = 0.5 * damaged[id] + 0.25;
            // Only this one entry is out of range, so a refusal can only come from the range
            // check.
            damaged[damage.id] = damage.value;
            const auto chunk = makeChunk(damaged, "other");

            EXPECT_EQ(restore(plugin, path, chunk), kResultFalse);
            plugin.run(1, 64);
            EXPECT_EQ(plugin.state(), before);

            // The controller gets the same chunk on its own path and must refuse it, leaving all
            // 185 normalized values exactly as they were.
            std::vector<double> controllerBefore(185);
            for (int id = 0; id < 185; ++id)
                controllerBefore[id] = plugin.instance.controller()->getParamNormalized(id);
            EXPECT_EQ(plugin.instance.setControllerComponentState(chunk), kResultFalse);
            for (int id = 0; id < 185; ++id)
                ASSERT_EQ(plugin.instance.controller()->getParamNormalized(id), controllerBefore[id]) << id;
        }
}

TEST(DamagedState, EngineOnlyValuesKeepTheirOwnRange)
{
    // The engine starts ID 31 at 2 and stores engine-only values as they come: a state
    // holding such a value is a state of ours and loads on every path.
    auto values = arrangement(kArrangements[1]);
    // These values lie outside 0..1 but sit at the ids the comment above names as engine-only.
    // They must load on each path and in the controller, and read back exactly.
    values[31] = 2.0;
    values[69] = -7.5;
    const auto chunk = makeChunk(values, "own");
    for (Path path : {Path::setState, Path::vst2Chunk, Path::vst3Preset})
    {
        Instance plugin;
        EXPECT_EQ(restore(plugin, path, chunk), kResultOk);
        EXPECT_EQ(plugin.instance.setControllerComponentState(chunk), kResultOk);
        plugin.run(1, 64);
        EXPECT_EQ(chunkValue(plugin.state(), 31), 2.0);
        EXPECT_EQ(chunkValue(plugin.state(), 69), -7.5);
    }
}
