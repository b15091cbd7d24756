/*
 * Checks the engine's parameter store and its saved-state chunk. A chunk is an 8-byte header of
 * two native int32s (version, count), then count doubles, then one length byte and that many name
 * bytes. The helpers build such chunks by hand and apply them from heap blocks of exact size, so
 * AddressSanitizer catches any over-read. The tests cover ids out of range, the registration
 * order, round trips, short and long counts, name limits, cut chunks and versions, through
 * TessaroFX::setChunk and through parseEngineChunk with engineStateIsUsable.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "engine_test_support.h"
#include "tests/support/tessaro_fx_test_access.h"

namespace {

// Copies the bytes before the block goes back to TessaroFX::freeChunk, so the returned string
// stays valid afterwards.
std::string chunkOf(TessaroFX& fx)
{
    void* data = nullptr;
    const int size = fx.getChunk(&data, true);
    std::string out(static_cast<const char*>(data), static_cast<size_t>(size));
    TessaroFX::freeChunk(data);
    return out;
}

// Applies exactly `bytes` from a heap block of that size, so a read past the end is an
// AddressSanitizer error rather than a silent success.
void applyExact(TessaroFX& fx, const std::string& bytes)
{
    // A zero-byte chunk still gets a one-byte block so the pointer is valid, while the size passed
    // stays 0.
    std::unique_ptr<char[]> block(new char[bytes.size() ? bytes.size() : 1]);
    std::memcpy(block.get(), bytes.data(), bytes.size());
    fx.setChunk(block.get(), static_cast<int>(bytes.size()), true);
}

// Version then count, each as a native-endian int32.
std::string header(int32_t version, int32_t count)
{
    std::string s(8, '\0');
    std::memcpy(&s[0], &version, 4);
    std::memcpy(&s[4], &count, 4);
    return s;
}

// Appends the double's native byte representation, the form the chunk stores values in.
void appendDouble(std::string& s, double v)
{
    char b[8];
    std::memcpy(b, &v, 8);
    s.append(b, 8);
}

TEST(Parameters, OutOfRangeIdsAndStartValues)
{
    TessaroFX fx;
    const std::string before = chunkOf(fx);
    // Ids past the last parameter and negative ids are ignored: the chunk is unchanged and
    // getParameter(185) reads 0.
    fx.setParameter(185, 0.3);
    fx.setParameter(-1, 0.3);
    EXPECT_EQ(chunkOf(fx), before);
    EXPECT_EQ(fx.getParameter(185), 0.0);
    EXPECT_EQ(fx.getParameter(146), 0.0);
    EXPECT_EQ(fx.getParameter(145), 1.0);
    EXPECT_EQ(fx.getParameter(kFx1Id), 0.0);
    EXPECT_EQ(fx.getParameter(kFx1Bypass), 1.0);
    // Start values are not confined to 0..1: id 31 starts at 2.0 and reads back 0.7 once set.
    EXPECT_FLOAT_EQ(static_cast<float>(fx.getParameter(31)), 2.0f);
    EXPECT_FLOAT_EQ(static_cast<float>(fx.getParameter(kRev1Wet)), 0.6f);
    EXPECT_EQ(fx.getParameter(kKnobSpeed), 0.0);
    fx.setParameter(31, 0.7);
    EXPECT_FLOAT_EQ(static_cast<float>(fx.getParameter(31)), 0.7f);
}

TEST(Parameters, RegistrationTable)
{
    const auto& table = parameterTable();
    const auto& order = registrationOrder();
    // The registration order swaps ids 18 and 19 and ends with 184, 181, 182. Only 171 table
    // entries are registered, and id 69 is not among them.
    EXPECT_EQ(order[0], 0);
    EXPECT_EQ(order[18], 19);
    EXPECT_EQ(order[19], 18);
    EXPECT_EQ(table[77].title, "loopsize1");
    EXPECT_EQ(table[110].title, "loopgate1");
    EXPECT_EQ(table[176].title, "stepvalue32");
    EXPECT_EQ(order[168], 184);
    EXPECT_EQ(order[169], 181);
    EXPECT_EQ(order[170], 182);
    int registered = 0;
    for (const auto& info : table)
        registered += info.kind != ParamKind::Unregistered;
    EXPECT_EQ(registered, 171);
    EXPECT_EQ(table[69].kind, ParamKind::Unregistered);
    EXPECT_EQ(std::string(effectName(kFourBandFuzz)), "4BAND-FUZZ");
}

TEST(EngineChunk, FreshChunkLayout)
{
    TessaroFX fx;
    const std::string chunk = chunkOf(fx);
    // 1496 = 8 header bytes + 185 × 8 value bytes + 1 length byte + 7 for "Default". The header
    // carries version 1 and count 0xB9, which is 185.
    ASSERT_EQ(chunk.size(), 1496u);
    EXPECT_EQ(chunk.substr(0, 8), std::string("\x01\0\0\0\xB9\0\0\0", 8));
    double v145;
    // Id 145's value sits at offset 8 + 8 × 145 = 1168.
    std::memcpy(&v145, chunk.data() + 8 + 8 * 145, 8);
    EXPECT_EQ(v145, 1.0);
    EXPECT_EQ(static_cast<uint8_t>(chunk[1488]), 7);
    EXPECT_EQ(chunk.substr(1489), "Default");

    TessaroFX other;
    other.setPresetName("Other");
    other.setParameter(kMasterVol, 0.3);
    // Applying the fresh chunk over changed state restores every value and the name, so saving
    // again gives identical bytes.
    applyExact(other, chunk);
    EXPECT_EQ(chunkOf(other), chunk);
    EXPECT_EQ(other.presetName(), "Default");
}

TEST(EngineChunk, ShortAndLongCounts)
{
    // N = 3: IDs 0..2 only, name length byte at offset 32.
    std::string three = header(1, 3);
    appendDouble(three, 0.25);
    // A value of 2/18 at id 1 is expected to put kSynthverb in slot 0.
    appendDouble(three, 2.0 / 18.0);
    appendDouble(three, 0.0);
    three += '\x02';
    three += "ab";
    TessaroFX fx;
    applyExact(fx, three);
    EXPECT_FLOAT_EQ(static_cast<float>(fx.getParameter(0)), 0.25f);
    EXPECT_EQ(internals(fx).slotEffect[0], kSynthverb);
    EXPECT_EQ(fx.presetName(), "ab");
    // Ids past the announced count keep what they held, here the start value 1.0.
    EXPECT_EQ(fx.getParameter(kMasterVol), 1.0);

    // N = 300 with only 185 values present: the name byte is at offset 1488.
    TessaroFX source;
    source.setPresetName("Long");
    std::string chunk = chunkOf(source);
    const int32_t n300 = 300;
    // Only the count is rewritten; the body still holds 185 values and the name.
    std::memcpy(&chunk[4], &n300, 4);
    TessaroFX target;
    target.setPresetName("x");
    applyExact(target, chunk);
    EXPECT_EQ(target.presetName(), "Long");
}

TEST(EngineChunk, NamesLongEmptyAndEmbeddedZero)
{
    TessaroFX fx;
    fx.setPresetName(std::string(200, 'n'));
    const std::string chunk = chunkOf(fx);
    // A 200-byte name is cut to 127, both in the length byte and in presetName().
    EXPECT_EQ(static_cast<uint8_t>(chunk[1488]), 127);
    EXPECT_EQ(fx.presetName().size(), 127u);

    fx.setPresetName({});
    const std::string empty = chunkOf(fx);
    // An empty name writes just the length byte, 1488 + 1 bytes. Applying that chunk leaves the
    // target's name as it was.
    EXPECT_EQ(empty.size(), 1489u);
    TessaroFX keeps;
    keeps.setPresetName("Kept");
    applyExact(keeps, empty);
    EXPECT_EQ(keeps.presetName(), "Kept");

    std::string zero = header(1, 0);
    zero += '\x05';
    zero.append("ab\0cd", 5);
    applyExact(keeps, zero);
    // Bytes after the first zero come back as zeros, but the length stays 5.
    EXPECT_EQ(keeps.presetName(), std::string("ab\0\0\0", 5));

    std::string negative = header(1, 0);
    // A length byte with its top bit set is refused, and the name from before stays.
    negative += '\x90';
    negative += std::string(200, 'z');
    applyExact(keeps, negative);
    EXPECT_EQ(keeps.presetName(), std::string("ab\0\0\0", 5));
}

TEST(EngineChunk, TruncatedChunksNeverReadPastTheEnd)
{
    TessaroFX source;
    const std::string chunk = chunkOf(source);
    // Sizes 0 to 39 one by one, then every 97 bytes up to the full chunk. Any cut chunk must leave
    // the name alone.
    for (size_t size = 0; size <= chunk.size(); size += (size < 40 ? 1 : 97))
    {
        TessaroFX fx;
        fx.setPresetName("Before");
        applyExact(fx, chunk.substr(0, size));
        if (size < chunk.size())
        {
            EXPECT_EQ(fx.presetName(), "Before") << size;
        }
    }
    // A count announcing more than the block holds is refused whole; a name longer than
    // what is left is not read.
    std::string liar = header(1, 100000);
    appendDouble(liar, 0.5);
    TessaroFX fx;
    applyExact(fx, liar);
    // The count promises 100000 values and only one follows, so parameter 0 keeps its start value
    // of 1.0.
    EXPECT_EQ(fx.getParameter(0), 1.0);
    std::string shortName = header(1, 0);
    shortName += '\x7F';
    shortName += "abc";
    fx.setPresetName("Same");
    applyExact(fx, shortName);
    // The length byte says 127 but only three bytes follow, so no name is taken.
    EXPECT_EQ(fx.presetName(), "Same");
}

TEST(EngineChunk, ParsedStateRefusesNonFiniteValues)
{
    std::string chunk = header(1, 2);
    appendDouble(chunk, 0.5);
    appendDouble(chunk, std::numeric_limits<double>::quiet_NaN());
    // The parse keeps the count of 2, but the NaN makes the state unusable. No length byte follows
    // the values, so hasName is false.
    const EngineState state = parseEngineChunk(chunk.data(), chunk.size());
    EXPECT_EQ(state.count, 2);
    EXPECT_FALSE(engineStateIsUsable(state));
    EXPECT_FALSE(state.hasName);
}

} // namespace

TEST(EngineChunk, TheReaderTakesItsOwnVersionOnlyAndRefusesNewerOrUnknownOnesWhole)
{
    TessaroFX source;
    source.setParameter(kMasterVol, 0.25);
    const std::string chunk = chunkOf(source);
    for (const int32_t version : {1, 0, 2, 3, -1, 0x7FFFFFFF})
    {
        SCOPED_TRACE(version);
        std::string bytes = chunk;
        std::memcpy(&bytes[0], &version, 4);
        const EngineState state = parseEngineChunk(bytes.data(), bytes.size());
        // Only kEngineChunkVersion itself is accepted. For 0, 2, 3, -1 and INT32_MAX the engine
        // keeps master volume 1.0 and the name "Before".
        EXPECT_EQ(engineStateIsUsable(state), version == kEngineChunkVersion);
        TessaroFX fx;
        fx.setPresetName("Before");
        applyExact(fx, bytes);
        EXPECT_EQ(fx.getParameter(kMasterVol), version == kEngineChunkVersion ? 0.25 : 1.0);
        EXPECT_EQ(fx.presetName(), version == kEngineChunkVersion ? "Default" : "Before");
    }
}

TEST(EngineChunk, ACutChunkIsRefusedUntilEveryAnnouncedValueIsThere)
{
    TessaroFX source;
    source.setPresetName("Named");
    const std::string chunk = chunkOf(source);
    // The offset just past the last value: 8 + 8 × 185 = 1488.
    const size_t valuesEnd = 8 + 8 * kNumParameters;
    for (size_t size = 0; size <= chunk.size(); ++size)
    {
        std::unique_ptr<char[]> block(new char[size ? size : 1]);
        std::memcpy(block.get(), chunk.data(), size);
        const EngineState state = parseEngineChunk(block.get(), size);
        // Every size from 0 to the full 1496 bytes is parsed. The state is readable, with the full
        // count, only once every value is present.
        ASSERT_EQ(state.readable, size >= valuesEnd) << size;
        ASSERT_EQ(state.count, size >= valuesEnd ? kNumParameters : 0) << size;
        // The name comes whole or not at all.
        ASSERT_EQ(state.hasName, size == chunk.size()) << size;
    }
}
