/*
 * Exercises the preset file layer directly, without an engine or plug-in instance: .vstpreset
 * layout and parsing, older program and bank files, the engine-chunk check, name and path helpers,
 * and reading and writing on disk. Parsers are fed well-formed files, files laid out by hand as
 * another program might write them, and one broken file per check. Each refusal case also requires
 * that the output argument keep its prior contents. Tests that touch the disk run inside
 * ScopedHome so their files land in a throwaway folder.
 */
#include <sys/stat.h>
#include <unistd.h>

#include "preset_test_support.h"
#include "presets/preset_file.h"

namespace {

// The 32 hex characters buildVST3Preset writes at offset 8, as the layout test checks.
constexpr char kOurClassId[] = "5653545465737361726F4D6F64756C65";

// A ".vstpreset" laid out by hand, as another program might write it: component state,
// an extra metadata chunk and the chunk list, with a class ID of our choosing.
std::string handMadeVST3Preset(const std::string& chunk, const std::string& classId, bool withComp = true)
{
    // Same header as buildVST3Preset, but the list holds 4-byte IDs each followed by a
    // little-endian 64-bit offset and size, 20 bytes per entry, with an extra metadata chunk
    // between component state and list.
    const std::string meta = "<?xml version=\"1.0\"?><MetaInfo/>";
    std::string out = "VST3";
    out += std::string(4, '\0');
    putLittle32(out, 4, 1);
    out += classId;
    out += std::string(8, '\0');
    const size_t compAt = out.size();
    out += chunk;
    const size_t metaAt = out.size();
    out += meta;
    const size_t listAt = out.size();
    // The list offset at 40 can only be filled in now that the component chunk and metadata
    // lengths are known.
    putLittle64(out, 40, listAt);
    out += "List";
    out += std::string(4, '\0');
    // There is never a Cont entry here, so the parser must report no controller state; with
    // withComp false only the metadata entry remains.
    putLittle32(out, listAt + 4, withComp ? 2 : 1);
    // Appends the four-byte ID and sixteen zero bytes, then fills in the offset and size in place.
    auto entry = [&out](const char* id, size_t at, size_t size) {
        out += id;
        out += std::string(16, '\0');
        putLittle64(out, out.size() - 16, at);
        putLittle64(out, out.size() - 8, size);
    };
    if (withComp)
        entry("Comp", compAt, chunk.size());
    entry("Info", metaAt, meta.size());
    return out;
}

} // namespace

TEST(VST3PresetBytes, WrittenLayoutMatchesTheFormat)
{
    // Names of length 0, 8 and 127 change the chunk length n, so every offset after the chunk is
    // checked at more than one shift.
    for (const std::string& name : {std::string(), std::string("Warm Pad"), std::string(127, 'x')})
    {
        const std::string chunk = sampleChunk(name);
        const size_t n = chunk.size();
        const std::string file = buildVST3Preset(chunk);
        SCOPED_TRACE(n);
        // 48 header bytes, the chunk, a 32-byte controller state and a 48-byte list with two
        // 20-byte entries give 128 + n; for n = 1500 the list starts at 1580 and the file ends at
        // 1628.
        ASSERT_EQ(file.size(), 128 + n);
        EXPECT_EQ(file.substr(0, 4), "VST3");
        EXPECT_EQ(little32(file, 4), 1u);
        EXPECT_EQ(file.substr(8, 32), "5653545465737361726F4D6F64756C65");
        EXPECT_EQ(little64(file, 40), 80 + n);
        EXPECT_EQ(file.substr(48, n), chunk);
        // The controller state is a 3 followed by 28 zero bytes, listed as the Cont entry at
        // offset 48 + n with size 32.
        EXPECT_EQ(little32(file, 48 + n), 3u);
        EXPECT_EQ(file.substr(52 + n, 28), std::string(28, '\0'));
        EXPECT_EQ(file.substr(80 + n, 4), "List");
        EXPECT_EQ(little32(file, 84 + n), 2u);
        EXPECT_EQ(file.substr(88 + n, 4), "Comp");
        EXPECT_EQ(little64(file, 92 + n), 48u);
        EXPECT_EQ(little64(file, 100 + n), n);
        EXPECT_EQ(file.substr(108 + n, 4), "Cont");
        EXPECT_EQ(little64(file, 112 + n), 48 + n);
        EXPECT_EQ(little64(file, 120 + n), 32u);
    }
}

TEST(VST3PresetBytes, ParsesWhatItWritesAndForeignFilesWithExtraChunks)
{
    const std::string chunk = sampleChunk("Lead 2");
    VST3PresetContents contents;
    ASSERT_TRUE(parseVST3Preset(buildVST3Preset(chunk), contents));
    EXPECT_EQ(contents.componentState, chunk);
    EXPECT_TRUE(contents.hasControllerState);
    // Files written here carry a controller state; a hand-made file without a Cont entry still
    // loads but reports none.
    EXPECT_EQ(contents.controllerState, controllerStateBytes());

    VST3PresetContents foreign;
    ASSERT_TRUE(parseVST3Preset(handMadeVST3Preset(chunk, kOurClassId), foreign));
    EXPECT_EQ(foreign.componentState, chunk);
    EXPECT_FALSE(foreign.hasControllerState);
    // Hex digits in lower case name the same class.
    EXPECT_TRUE(parseVST3Preset(handMadeVST3Preset(chunk, "5653545465737361726f4d6f64756c65"), foreign));
}

TEST(VST3PresetBytes, RefusesBrokenOrForeignFiles)
{
    const std::string chunk = sampleChunk("Lead");
    const std::string good = buildVST3Preset(chunk);
    const size_t n = chunk.size();
    // Both helpers copy the good file and overwrite bytes in place, so each case differs from a
    // valid file in a single field.
    auto patched = [&good](size_t at, const std::string& bytes) {
        std::string out = good;
        out.replace(at, bytes.size(), bytes);
        return out;
    };
    auto patched64 = [&good](size_t at, uint64_t value) {
        std::string out = good;
        putLittle64(out, at, value);
        return out;
    };
    std::string nonFinite = chunk;
    putLittle64(nonFinite, 8, 0x7FF8000000000000ull); // a NaN as the first value

    // Offsets follow the layout checked above: list offset at 40, entry count at 84 + n, the Comp
    // ID at 88 + n, its offset at 92 + n and its size at 100 + n; the all-ones values are the ones
    // the case names call negative.
    const struct
    {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"header only", good.substr(0, 48)},
        {"cut in the chunk list", good.substr(0, good.size() - 10)},
        {"cut before the list", good.substr(0, 80 + n)},
        {"wrong magic", patched(0, "VST2")},
        {"another class ID", patched(8, "0123456789ABCDEF0123456789ABCDEF")},
        {"class ID not hex", patched(8, std::string(32, 'Z'))},
        {"list offset beyond the end", patched64(40, 1ull << 40)},
        {"negative list offset", patched64(40, ~0ull)},
        {"component chunk beyond the end", patched64(100 + n, 1ull << 31)},
        {"component chunk size negative", patched64(100 + n, ~0ull)},
        {"component offset negative", patched64(92 + n, ~0ull - 100)},
        {"component offset past the end", patched64(92 + n, good.size() + 1)},
        {"no component chunk", patched(88 + n, "Prog")},
        {"list without entries", patched(84 + n, std::string(4, '\0'))},
        {"chunk shorter than its values", handMadeVST3Preset(chunk.substr(0, 100), kOurClassId)},
        {"chunk with a NaN value", buildVST3Preset(nonFinite)},
        {"only metadata", handMadeVST3Preset(chunk, kOurClassId, false)},
    };
    for (const auto& c : cases)
    {
        // componentState is primed so any write on the refusal path would show.
        VST3PresetContents contents;
        contents.componentState = "untouched";
        EXPECT_FALSE(parseVST3Preset(c.bytes, contents)) << c.what;
        EXPECT_EQ(contents.componentState, "untouched") << c.what;
    }
}

TEST(VST2PresetBytes, AcceptsProgramsAndBanksWithOpaqueChunks)
{
    const std::string chunk = sampleChunk("Old Bank");
    const struct
    {
        const char* format;
        size_t chunkAt;
    } cases[] = {{"FPCh", 60}, {"FBCh", 160}};
    for (const auto& c : cases)
    {
        const std::string file = makeVST2Preset(chunk, c.format);
        // Confirms first that the builder put the chunk exactly where the parser will look.
        ASSERT_EQ(file.substr(c.chunkAt), chunk) << c.format;
        std::string parsed;
        ASSERT_TRUE(parseVST2Preset(file, parsed)) << c.format;
        EXPECT_EQ(parsed, chunk) << c.format;
        // Trailing bytes after the chunk do not matter.
        ASSERT_TRUE(parseVST2Preset(file + "tail", parsed)) << c.format;
        EXPECT_EQ(parsed, chunk) << c.format;
    }
}

TEST(VST2PresetBytes, RefusesEveryFailedCheck)
{
    const std::string chunk = sampleChunk("Old");
    const std::string program = makeVST2Preset(chunk, "FPCh");
    const std::string bank = makeVST2Preset(chunk, "FBCh");
    // Replaces the big-endian chunk size at 56 for a program or 156 for a bank.
    auto withChunkSize = [](std::string file, size_t at, uint32_t size) {
        file.replace(at, 4, big32(size));
        return file;
    };
    // Cuts land inside the plug-in ID at bytes 16 to 19, inside the program size field at 56,
    // inside the bank padding, one byte short of the program chunk and ten bytes into the bank
    // chunk; the ID is compared case-sensitively, and the last bank size case declares one byte
    // more than the file holds.
    const struct
    {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"only the chunk magic", program.substr(0, 4)},
        {"parameter list program", makeVST2Preset(chunk, "FxCk")},
        {"parameter list bank", makeVST2Preset(chunk, "FxBk")},
        {"another plug-in", makeVST2Preset(chunk, "FPCh", "abcd")},
        {"plug-in ID in upper case", makeVST2Preset(chunk, "FPCh", "TSRO")},
        {"cut in the plug-in ID", program.substr(0, 18)},
        {"cut before the program chunk size", program.substr(0, 58)},
        {"cut before the bank chunk size", bank.substr(0, 100)},
        {"program chunk cut short", program.substr(0, program.size() - 1)},
        {"bank chunk cut short", bank.substr(0, 170)},
        {"chunk size with its top bit", withChunkSize(program, 56, 0x80000000u | uint32_t(chunk.size()))},
        {"2 GB chunk in a small file", withChunkSize(program, 56, 0x7FFFFFFFu)},
        {"bank size read from the program offset", withChunkSize(bank, 156, uint32_t(chunk.size() + 1))},
        {"empty chunk", makeVST2Preset("")},
        {"chunk shorter than its values", makeVST2Preset(chunk.substr(0, 200))},
    };
    for (const auto& c : cases)
    {
        // parsed starts non-empty so a refused file must leave it exactly as it was.
        std::string parsed = "untouched";
        EXPECT_FALSE(parseVST2Preset(c.bytes, parsed)) << c.what;
        EXPECT_EQ(parsed, "untouched") << c.what;
    }
}

TEST(EngineChunkCheck, AcceptsWhatTheEngineReadsSafely)
{
    // An engine chunk has an 8-byte header with the value count at offset 4, then one 64-bit
    // double per value at 8 + 8·i; every edit below uses that layout.
    const std::string full = sampleChunk("Pad");
    // Three values with count 3: a chunk may hold fewer values than the full set.
    std::string three = full.substr(0, 8 + 24);
    putLittle32(three, 4, 3);
    // A count of 300 with only 185 values present is still usable, and so is count 0 with a single
    // byte past the header.
    std::string many = full;
    putLittle32(many, 4, 300);
    std::string none = full.substr(0, 9);
    putLittle32(none, 4, 0);
    // Positive infinity goes into the last value, index 184.
    std::string infinite = full;
    putLittle64(infinite, 8 + 8 * 184, 0x7FF0000000000000ull);
    std::string huge = full;
    putLittle64(huge, 8 + 8 * 31, 0x4FF0000000000000ull); // about 1e77, in an engine-only ID
    std::string engineOnly = full;
    putLittle64(engineOnly, 8 + 8 * 31, 0x4000000000000000ull); // 2.0, as the engine starts it
    // Host-visible values must lie within 0 to 1, while engine-only IDs may go above 1 but must
    // stay finite and within single precision.
    std::string above = full;
    putLittle64(above, 8 + 8 * 3, 0x3FF0000000000001ull); // just above 1
    std::string below = full;
    putLittle64(below, 8, 0x8000000000000001ull); // just below 0

    const struct
    {
        const char* what;
        std::string bytes;
        bool usable;
    } cases[] = {
        {"full chunk", full, true},
        {"three values", three, true},
        {"count 300 with 185 values", many, true},
        {"count 0", none, true},
        {"shorter than its header", full.substr(0, 7), false},
        {"values cut short", full.substr(0, 8 + 8 * 184), false},
        {"an infinite value", infinite, false},
        {"a value beyond single precision", huge, false},
        {"an engine-only value above 1", engineOnly, true},
        {"a host value above 1", above, false},
        {"a host value below 0", below, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(engineChunkIsUsable(c.bytes.data(), c.bytes.size()), c.usable) << c.what;
}

TEST(PresetNames, BaseNameAndForbiddenCharacters)
{
    const struct
    {
        const char* path;
        const char* baseName;
    } baseNames[] = {
        {"/a/b/Warm Pad.vstpreset", "Warm Pad"},
        {"C:\\Presets\\Bass.fxp", "Bass"},
        {"/a/b.c/Name", "Name"},
        {"/a/v1.2.fxb", "v1.2"},
        {"Plain", "Plain"},
        {"/a/b/", ""},
        {"", ""},
    };
    for (const auto& c : baseNames)
        EXPECT_EQ(getBaseName(c.path), c.baseName) << c.path;

    const struct
    {
        std::string name;
        std::string cleaned;
    } names[] = {
        {"Bass: heavy?", "Bass  heavy "},
        {"X/Y:Z", "X Y Z"},
        {"\"*/:<>?\\|", "         "},
        {"Fine-name_1 (ok)", "Fine-name_1 (ok)"},
    };
    for (const auto& c : names)
    {
        std::string name = c.name;
        removeForbiddenChar(name);
        EXPECT_EQ(name, c.cleaned) << c.name;
    }
}

TEST(PresetNames, FormatFollowsTheExactEnding)
{
    // Only the exact lower-case endings .vstpreset, .fxp and .fxb pick a format, the last two both
    // giving vst2; upper-case endings and anything else give none.
    const struct
    {
        const char* path;
        PresetFormat format;
    } cases[] = {
        {"/p/a.vstpreset", PresetFormat::vst3},
        {"/p/a.fxp", PresetFormat::vst2},
        {"/p/a.fxb", PresetFormat::vst2},
        {"/p/preset.VSTPRESET", PresetFormat::none},
        {"/p/a.FXP", PresetFormat::none},
        {"/p/a.wav", PresetFormat::none},
        {"", PresetFormat::none},
    };
    for (const auto& c : cases)
        EXPECT_EQ(presetFormatForPath(c.path), c.format) << c.path;
}

TEST(PresetFiles, WritingReplacesAtomicallyAndFailsCleanly)
{
    ScopedHome home;
    const std::string path = home.path() + "/Warm.vstpreset";
    const std::string first = sampleChunk("First");
    const std::string second = sampleChunk("Second", 0.5f);

    // The second write replaces the first; the file must then hold exactly the second preset and
    // read back through both the format reader and the extension dispatch.
    ASSERT_TRUE(writeVST3PresetFile(path, first));
    ASSERT_TRUE(writeVST3PresetFile(path, second));
    EXPECT_EQ(readBytes(path), buildVST3Preset(second));
    VST3PresetContents contents;
    ASSERT_TRUE(readVST3PresetFile(path, contents));
    EXPECT_EQ(contents.componentState, second);
    std::string fromDispatch;
    ASSERT_TRUE(readPresetEngineChunk(path, fromDispatch));
    EXPECT_EQ(fromDispatch, second);
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    // New files get mode 0644; the 0777 mask drops the file-type bits from st_mode.
    EXPECT_EQ(info.st_mode & 0777, 0644u);

    // No temporary file stays behind.
    EXPECT_EQ(std::system(("test $(ls -A '" + home.path() + "' | wc -l) -eq 1").c_str()), 0);

    // An empty path, a missing folder and a path ending in a slash must each fail.
    EXPECT_FALSE(writeVST3PresetFile("", first));
    EXPECT_FALSE(writeVST3PresetFile(home.path() + "/missing/folder/a.vstpreset", first));
    EXPECT_FALSE(writeVST3PresetFile(home.path() + "/", first));
    // A folder in the way is not replaced.
    makeFolders(home.path() + "/Taken.vstpreset");
    // The folder in the way is kept, and the earlier file is still byte-identical after all the
    // failed writes.
    EXPECT_FALSE(writeVST3PresetFile(home.path() + "/Taken.vstpreset", first));
    EXPECT_EQ(readBytes(path), buildVST3Preset(second));
}

TEST(PresetFiles, ReadingRefusesWhatIsNotAPresetFile)
{
    ScopedHome home;
    const std::string chunk = sampleChunk("Old");
    writeBytes(home.path() + "/a.fxp", makeVST2Preset(chunk));
    writeBytes(home.path() + "/empty.fxp", "");
    makeFolders(home.path() + "/folder.vstpreset");

    std::string parsed;
    EXPECT_TRUE(readPresetEngineChunk(home.path() + "/a.fxp", parsed));
    EXPECT_EQ(parsed, chunk);
    // An empty file, a folder with a preset ending, a missing file and an unknown ending are each
    // refused, and the output string keeps its old contents.
    for (const std::string name : {"empty.fxp", "folder.vstpreset", "missing.vstpreset", "a.txt"})
    {
        std::string out = "untouched";
        EXPECT_FALSE(readPresetEngineChunk(home.path() + "/" + name, out)) << name;
        EXPECT_EQ(out, "untouched") << name;
    }
}
