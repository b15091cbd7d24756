// What a listener hears around an effect switch stays what it was when the switch did all of
// its resetting at once: each effect is played, switched out, switched back in while audio
// runs (192 kHz, 64-sample blocks, where the delay lines are largest) and the output's bits
// are hashed. The hashes were taken from that all-at-once behaviour; work the switch now
// spreads over later blocks must not change a bit of the output.
#include "lv2_test_support.h"

namespace
{

struct Change
{
    double seconds; // after the effect is switched back in
    int32_t id;
    double value; // normalized
};

struct SwitchCase
{
    int effect;
    double playSeconds;  // played first, filling the effect's memory
    double returnSeconds; // played after it returns
    std::vector<Change> changes;
    uint64_t hash;
};

constexpr double kRate = 192000.0;
constexpr int kBlock = 64;

uint64_t fnv1a(uint64_t hash, const float* samples, size_t count)
{
    for (size_t i = 0; i < count; ++i)
    {
        uint32_t bits;
        std::memcpy(&bits, &samples[i], sizeof bits);
        for (int b = 0; b < 4; ++b)
        {
            hash ^= (bits >> (8 * b)) & 0xffu;
            hash *= 0x100000001b3ull;
        }
    }
    return hash;
}

void setParameter(Lv2Test::Instance& plugin, int32_t id, double value)
{
    const TessaroLv2::ControlPort* port = portOf(id);
    ASSERT_NE(port, nullptr) << id;
    plugin.setControl(port->symbol, TessaroLv2::portValue(*port, value));
}

// The hash of the output from the moment the effect returns to slot 1.
uint64_t hashAroundSwitch(const SwitchCase& c)
{
    Lv2Test::Options options;
    options.sampleRate = kRate;
    options.maxBlockLength = kBlock;
    Lv2Test::Instance plugin(options);
    if (!plugin.ok())
    {
        ADD_FAILURE() << "no LV2 instance";
        return 0;
    }
    const int playBlocks = static_cast<int>(c.playSeconds * kRate) / kBlock;
    const int outBlocks = static_cast<int>(0.05 * kRate) / kBlock;
    const int returnBlocks = static_cast<int>(c.returnSeconds * kRate) / kBlock;
    const Signal in(static_cast<size_t>(playBlocks + outBlocks + returnBlocks) * kBlock, kRate);
    std::vector<float> outL(kBlock), outR(kBlock);
    plugin.queuePosition(positionOf(true, 120.0, 0.0, 0));
    setParameter(plugin, kFx1Id, effectValue(c.effect));
    uint64_t hash = 0xcbf29ce484222325ull;
    for (int b = 0; b < playBlocks + outBlocks + returnBlocks; ++b)
    {
        if (b == playBlocks)
            setParameter(plugin, kFx1Id, effectValue(kNoFx));
        const int back = b - playBlocks - outBlocks;
        if (back == 0)
            setParameter(plugin, kFx1Id, effectValue(c.effect));
        for (const Change& change : c.changes)
            if (back == static_cast<int>(change.seconds * kRate) / kBlock)
                setParameter(plugin, change.id, change.value);
        const size_t at = static_cast<size_t>(b) * kBlock;
        plugin.run(in.left.data() + at, in.right.data() + at, outL.data(), outR.data(), kBlock);
        if (back >= 0)
        {
            hash = fnv1a(hash, outL.data(), kBlock);
            hash = fnv1a(hash, outR.data(), kBlock);
        }
    }
    // With and without an effect, the host's inputs stay as it gave them.
    const Signal fresh(in.left.size(), kRate);
    EXPECT_TRUE(in.left == fresh.left && in.right == fresh.right) << effectName(c.effect);
    return hash;
}

TEST(EffectSwitch, OutputAroundTheSwitchIsUnchanged)
{
    // DELAY returns with long feedback and moves its time while the switch's work is still
    // spread over the blocks: free times jump back a whole line's length and to a short
    // delay, reading everywhere the lines were filled before the switch.
    const std::vector<Change> delayMoves{{0.0, kDelayFdbk, 0.75}, {0.0, kDelaySync, 0.0}, {0.02, kDelayTime, 1.0},
                                         {0.2, kDelayTime, 0.1},  {0.4, kDelayTime, 0.7}, {0.6, kDelayPing, 1.0},
                                         {0.8, kDelayTime, 1.0}};
    const SwitchCase cases[] = {
        {kDelay, 1.5, 1.5, delayMoves, 0x41a4e96422f5e97aull},
        {kReverb, 0.3, 0.3, {}, 0xd831ad83ab05fb06ull},
        {kSynthverb, 0.3, 0.3, {}, 0xa9040bb714892205ull},
        {kDistofuzz, 0.3, 0.3, {}, 0x2ff0dfa0207cb155ull},
        {kRageclip, 0.3, 0.3, {}, 0xf9068c237dc3788aull},
        {kFourBandFuzz, 0.3, 0.3, {}, 0x5a8814d066a95466ull},
        {kBitReducer, 0.3, 0.3, {}, 0x379c716c09d65149ull},
        {kStChorus, 0.3, 0.3, {}, 0x6eb5618ca371fd5aull},
        {kOverdrive, 0.3, 0.3, {}, 0x527916e703d646e3ull},
        {kFlanger, 0.3, 0.3, {}, 0x6ba337dea0f04ca2ull},
        {kGater, 0.3, 0.3, {}, 0x841a5ec6cb531ca9ull},
        {kAutopan, 0.3, 0.3, {}, 0xb288b0168de9677eull},
        {kLpFilter, 0.3, 0.3, {}, 0x1c045d4501b77c19ull},
        {kHpFilter, 0.3, 0.3, {}, 0x8866140845079d1eull},
        {kBpFilter, 0.3, 0.3, {}, 0x8ae19fb452576836ull},
        {kPhaser, 0.3, 0.3, {}, 0x12587c68caa04497ull},
        {kVibrato, 0.3, 0.3, {}, 0x610cb327d43e1c7bull},
        {kLooper, 0.3, 0.3, {}, 0x5c8a7772b44daf11ull},
    };
    for (const SwitchCase& c : cases)
        EXPECT_EQ(hashAroundSwitch(c), c.hash) << effectName(c.effect);
}

} // namespace
