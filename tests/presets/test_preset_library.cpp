/*
 * Tests the preset library helpers against real files in a temporary home. The helpers covered
 * walk the presets folder into an ordered file list, mirror it as a nested menu, step an index
 * with wrap-around, clean typed names for renaming and saving, and check the load dialog's
 * extension. Tests that touch files first create a ScopedHome so presetsFolder() and
 * home.presets() point into a fresh, private folder; the pure string functions need none. The
 * shared tree mixes entries that are listed with entries that are skipped, so one fixture checks
 * both.
 */
#include <sys/stat.h>

#include "preset_test_support.h"
#include "presets/preset_file.h"
#include "presets/preset_library.h"

namespace {

// The folder tree most library tests share, under the presets folder of a fresh home.
void makeExampleTree(const ScopedHome& home)
{
    const std::string root = home.presets();
    makeFolders(root + "/Bass");
    makeFolders(root + "/.cache");
    makeFolders(root + "/Default");
    makeFolders(root + "/Empty");
    // Every file gets the same valid VST3 bytes, so only a file's name and place decide whether it
    // is listed.
    const std::string file = buildVST3Preset(sampleChunk("x"));
    // Of these, the listing test expects only A.fxp, b.vstpreset, Bass/x.vstpreset and
    // Default/Init.vstpreset. The .fxb, the dotted file, the dotted folder, the .txt and the
    // upper-case extension are all skipped.
    for (const std::string name : {"b.vstpreset", "A.fxp", "c.fxb", "Bass/x.vstpreset", ".hidden.vstpreset",
                                   ".cache/y.vstpreset", "Default/Init.vstpreset", "notes.txt", "d.VSTPRESET"})
        writeBytes(root + "/" + name, file);
}

// Flattens only the top level; folder children are checked through their own children vector.
std::vector<std::string> titles(const std::vector<PresetMenuEntry>& entries)
{
    std::vector<std::string> out;
    for (const auto& e : entries)
        out.push_back(e.title);
    return out;
}

} // namespace

TEST(PresetLibrary, FolderFollowsHome)
{
    ScopedHome home;
    // The path is derived from the home that ScopedHome sets, so each test starts with its own
    // library.
    EXPECT_EQ(presetsFolder(), home.path() + "/.corvane/Tessaro/Presets");
}

TEST(PresetLibrary, ListsPresetsDepthFirstInCaseInsensitiveOrder)
{
    ScopedHome home;
    makeExampleTree(home);
    const std::string root = home.presets();
    // Sorting ignores case, so "A" comes before "b", and "b" before "Bass". A folder's files
    // follow right after its own place in the order, and the Empty folder contributes nothing.
    const std::vector<std::string> expected = {
        root + "/A.fxp",
        root + "/b.vstpreset",
        root + "/Bass/x.vstpreset",
        root + "/Default/Init.vstpreset",
    };
    EXPECT_EQ(collectPresetFiles(presetsFolder()), expected);
}

TEST(PresetLibrary, MissingFolderGivesEmptyListAndMenu)
{
    ScopedHome home;
    EXPECT_TRUE(collectPresetFiles(presetsFolder()).empty());
    EXPECT_TRUE(buildPresetMenu(presetsFolder()).empty());
    // An empty root gives an empty list rather than a walk of some other folder.
    EXPECT_TRUE(collectPresetFiles("").empty());
}

TEST(PresetLibrary, SymbolicLinkLoopsEndTheWalk)
{
    ScopedHome home;
    const std::string root = home.presets();
    makeFolders(root + "/Loop");
    writeBytes(root + "/Loop/a.vstpreset", "x");
    // Loop/back points at the root, closing a cycle. The expected list holds the file once, so
    // nothing reached through the link is listed and the walk ends.
    ASSERT_EQ(::symlink(root.c_str(), (root + "/Loop/back").c_str()), 0);
    EXPECT_EQ(collectPresetFiles(root), std::vector<std::string>{root + "/Loop/a.vstpreset"});
}

TEST(PresetMenu, MirrorsFoldersAndLeavesOutALonelyDefault)
{
    ScopedHome home;
    makeExampleTree(home);
    const std::string root = home.presets();
    const auto menu = buildPresetMenu(root);
    // Titles drop the extension. Default is left out because it holds only Init, and Empty is left
    // out because it holds nothing.
    ASSERT_EQ(titles(menu), (std::vector<std::string>{"A", "b", "Bass"}));
    EXPECT_EQ(menu[0].path, root + "/A.fxp");
    EXPECT_FALSE(menu[0].isFolder);
    ASSERT_TRUE(menu[2].isFolder);
    ASSERT_EQ(titles(menu[2].children), std::vector<std::string>{"x"});
    EXPECT_EQ(menu[2].children[0].path, root + "/Bass/x.vstpreset");

    // With a second entry the "Default" folder is shown like any other.
    writeBytes(root + "/Default/Other.fxp", "x");
    EXPECT_EQ(titles(buildPresetMenu(root)), (std::vector<std::string>{"A", "b", "Bass", "Default"}));
}

TEST(PresetNavigation, StepsWrapAroundTheList)
{
    // A current index of -1 or out of range (7) acts as no selection: next gives 0 and previous
    // gives count-1, so {-1,-1,3} gives 2. With a count of 0 the result is always -1.
    const struct
    {
        int32_t current;
        int32_t step;
        size_t count;
        int32_t expected;
    } cases[] = {
        {2, +1, 3, 0},  {-1, -1, 3, 2}, {-1, +1, 3, 0}, {0, -1, 3, 2}, {0, +1, 3, 1},
        {1, -1, 3, 0},  {7, +1, 3, 0},  {7, -1, 3, 2},  {0, +1, 1, 0}, {0, -1, 1, 0},
        {-1, +1, 0, -1}, {3, -1, 0, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(steppedPresetIndex(c.current, c.step, c.count), c.expected)
            << c.current << " " << c.step << " " << c.count;
}

TEST(PresetRename, CleansKeepsAndCuts)
{
    const std::string shown = "Shown";
    // "/" and ":" become spaces, and an empty entry keeps the shown name. Names are cut to 24
    // bytes; the last case would split "\xC3\xA9" at byte 24, so the whole character is dropped,
    // leaving 23 bytes.
    const struct
    {
        std::string typed;
        std::string stored;
    } cases[] = {
        {"X/Y:Z", "X Y Z"},
        {"", shown},
        {std::string(30, 'n'), std::string(24, 'n')},
        {"Exactly twenty-four byte", "Exactly twenty-four byte"},
        {"Lead 2", "Lead 2"},
        // 23 ASCII bytes and a two-byte character: the cut keeps the text valid.
        {std::string(23, 'a') + "\xC3\xA9" + "z", std::string(23, 'a')},
    };
    for (const auto& c : cases)
        EXPECT_EQ(renamedPresetName(c.typed, shown), c.stored) << c.typed;
}

TEST(PresetSaveDialog, ProposesCleanNamesAndAddsTheExtension)
{
    // Blank, whitespace-only and ".." names fall back to "Default". NUL bytes and the line break
    // are removed outright, while "/" and ":" become spaces.
    const struct
    {
        std::string name;
        std::string proposed;
    } names[] = {
        {"Warm", "Warm.vstpreset"},
        {"", "Default.vstpreset"},
        {"   ", "Default.vstpreset"},
        {"..", "Default.vstpreset"},
        {"a/b:c", "a b c.vstpreset"},
        {std::string("Pad\0\0", 5), "Pad.vstpreset"},
        {"Line\nBreak", "LineBreak.vstpreset"},
    };
    for (const auto& c : names)
        EXPECT_EQ(proposedPresetFileName(c.name), c.proposed) << c.name;

    // The extension is added unless the path already ends in .vstpreset, so another extension such
    // as .fxp is kept and extended. An empty path stays empty.
    EXPECT_EQ(withPresetExtension("/p/Warm.vstpreset"), "/p/Warm.vstpreset");
    EXPECT_EQ(withPresetExtension("/p/Warm"), "/p/Warm.vstpreset");
    EXPECT_EQ(withPresetExtension("/p/Warm.fxp"), "/p/Warm.fxp.vstpreset");
    EXPECT_EQ(withPresetExtension(""), "");
}

TEST(PresetLoadDialog, AcceptsOnlyTheExactExtension)
{
    // The match is case-sensitive and must be a real ".vstpreset" suffix of the last path part. A
    // bare "vstpreset" file name, or a folder with that ending, does not count.
    const struct
    {
        const char* path;
        bool accepted;
    } cases[] = {
        {"/p/a.vstpreset", true},   {"/p/a.b.vstpreset", true}, {"/p/a.myvstpreset", false},
        {"/p/a.VSTPRESET", false},  {"/p/vstpreset", false},    {"/p.vstpreset/a", false},
        {"/p/a.vstpreset.bak", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(hasVST3PresetExtension(c.path), c.accepted) << c.path;
}

TEST(PresetFiles, NamedPipesAreRefusedWithoutWaiting)
{
    ScopedHome home;
    const std::string pipe = home.path() + "/pipe.vstpreset";
    // Opening a FIFO for reading blocks until a writer appears. The read must return false without
    // waiting, and the walk must not list the pipe.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);
    std::string bytes;
    EXPECT_FALSE(readPresetFileBytes(pipe, bytes));
    EXPECT_TRUE(collectPresetFiles(home.path()).empty());
}
