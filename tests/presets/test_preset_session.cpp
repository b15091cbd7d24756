/*
 * Drives the preset session through a SessionRig whose processor records what reaches it. Messages
 * land in received, applied chunks in componentStates and controller data in controllerStates. The
 * tests check that a written file loads back, that the name comes from the file name, and that
 * older program and bank files import with their stored name. They also check that refused files
 * change nothing and send nothing, and that arrows, menu choice and rename move the index and name
 * as expected. Every file lives under a fresh ScopedHome.
 */
#include "preset_test_support.h"
#include "presets/preset_file.h"

namespace {

// Moves an engine away from its defaults so a loaded preset visibly changes it.
void detune(TessaroFX& engine, const std::string& name)
{
    // Every seventh parameter gets 0.125 plus 0.125 times id%5; for example, id 7 gives 7%5=2 and
    // so 0.375.
    for (int id = 0; id < kNumParameters; id += 7)
        engine.setParameter(id, 0.125 + (id % 5) * 0.125);
    engine.setPresetName(name);
}

} // namespace

TEST(PresetSession, WrittenPresetLoadsBackAndIsNamedAfterTheFile)
{
    ScopedHome home;
    const std::string path = home.path() + "/Warm Pad.vstpreset";
    SessionRig source;
    detune(source.processor.engine, "Source");
    const std::string sourceChunk = engineChunk(source.processor.engine);
    // The file must equal buildVST3Preset of the chunk read just before writing, so writing wraps
    // the processor's current chunk unchanged.
    ASSERT_TRUE(source.session.writeVST3Preset(path));
    EXPECT_EQ(readBytes(path), buildVST3Preset(sourceChunk));

    SessionRig target;
    ASSERT_TRUE(target.session.loadVST3Preset(path));
    TessaroFX& engine = target.processor.engine;
    for (int id = 0; id < kNumParameters; ++id)
        EXPECT_EQ(engine.getParameter(id), source.processor.engine.getParameter(id)) << id;
    // The chunk inside holds the name "Source", but the loaded name is taken from the file name
    // without folder or extension.
    EXPECT_EQ(engine.presetName(), "Warm Pad");
    ASSERT_EQ(target.processor.componentStates.size(), 1u);
    EXPECT_EQ(target.processor.componentStates[0], sourceChunk);
    // The controller receives its state once. The processor first gets the load message and then
    // the name change, in that order.
    EXPECT_EQ(target.processor.controllerStates, std::vector<std::string>{controllerStateBytes()});
    EXPECT_EQ(target.processor.received, (std::vector<std::string>{"LoadVST3Preset", "changepresetname"}));
}

TEST(PresetSession, NameFromTheFileLosesForbiddenCharacters)
{
    ScopedHome home;
    const std::string path = home.path() + "/Bass: heavy?.vstpreset";
    ASSERT_TRUE(writeVST3PresetFile(path, sampleChunk("Inside")));
    SessionRig rig;
    ASSERT_TRUE(rig.session.loadPreset(path));
    // ":" and "?" each become a space and nothing is trimmed, hence the double space and trailing
    // space.
    EXPECT_EQ(rig.processor.engine.presetName(), "Bass  heavy ");
}

TEST(PresetSession, WritingNeedsAFreshChunk)
{
    ScopedHome home;
    const std::string path = home.path() + "/Keep.vstpreset";
    SessionRig rig;
    ASSERT_TRUE(rig.session.writeVST3Preset(path));
    const std::string before = readBytes(path);

    // A processor that does not answer leaves no chunk; the old copy is not reused.
    rig.processor.answerGetChunk = false;
    detune(rig.processor.engine, "Changed");
    // With no fresh chunk the write fails and the earlier file keeps its bytes, so an old chunk is
    // never written in its place.
    EXPECT_FALSE(rig.session.writeVST3Preset(path));
    EXPECT_EQ(readBytes(path), before);
    EXPECT_FALSE(rig.session.writeVST3Preset(""));
}

TEST(PresetSession, ImportsOlderProgramsAndBanksWithTheirOwnName)
{
    ScopedHome home;
    for (const std::string format : {"FPCh", "FBCh"})
    {
        const std::string chunk = sampleChunk("Imported " + format);
        const std::string path = home.path() + "/file." + (format == "FPCh" ? "fxp" : "fxb");
        writeBytes(path, makeVST2Preset(chunk, format));
        SessionRig rig;
        ASSERT_TRUE(rig.session.loadPreset(path)) << format;
        // VST2 imports keep the name stored in the chunk. They send setchunkvst2 then
        // getpresetname, unlike the VST3 path's changepresetname.
        EXPECT_EQ(engineChunk(rig.processor.engine), chunk) << format;
        EXPECT_EQ(rig.processor.componentStates, std::vector<std::string>{chunk}) << format;
        EXPECT_EQ(rig.processor.received, (std::vector<std::string>{"setchunkvst2", "getpresetname"})) << format;
    }
}

TEST(PresetSession, RefusedFilesChangeNothing)
{
    ScopedHome home;
    const std::string dir = home.path();
    const std::string chunk = sampleChunk("Bad");
    std::string otherClass = buildVST3Preset(chunk);
    // Overwrites 32 bytes from offset 8, so that part no longer matches what buildVST3Preset
    // writes.
    otherClass.replace(8, 32, "0123456789ABCDEF0123456789ABCDEF");
    std::string hugeChunk = makeVST2Preset(chunk);
    // Puts 0x7FFFFFFF, big-endian, at offset 56: a length far beyond the file's real size.
    hugeChunk.replace(56, 4, big32(0x7FFFFFFFu));
    writeBytes(dir + "/other.vstpreset", otherClass);
    writeBytes(dir + "/short.vstpreset", buildVST3Preset(chunk).substr(0, 200));
    writeBytes(dir + "/huge.fxp", hugeChunk);
    writeBytes(dir + "/foreign.fxp", makeVST2Preset(chunk, "FPCh", "abcd"));
    // Only the FPCh and FBCh chunk formats load (see the import test), so an FxBk bank is refused.
    writeBytes(dir + "/list.fxb", makeVST2Preset(chunk, "FxBk"));
    writeBytes(dir + "/good.VSTPRESET", buildVST3Preset(chunk));

    // The list also includes a file that does not exist and an empty path; each gets a fresh rig
    // so one refusal cannot hide another.
    for (const std::string name : {"other.vstpreset", "short.vstpreset", "huge.fxp", "foreign.fxp", "list.fxb",
                                   "good.VSTPRESET", "missing.vstpreset", ""})
    {
        SessionRig rig;
        const std::string before = engineChunk(rig.processor.engine);
        EXPECT_FALSE(rig.session.loadPreset(name.empty() ? "" : dir + "/" + name)) << name;
        EXPECT_EQ(engineChunk(rig.processor.engine), before) << name;
        EXPECT_TRUE(rig.processor.componentStates.empty()) << name;
        EXPECT_TRUE(rig.processor.received.empty()) << name;
    }
}

TEST(PresetSession, ProcessorRefusalLeavesTheControllerAlone)
{
    ScopedHome home;
    const std::string path = home.path() + "/a.vstpreset";
    ASSERT_TRUE(writeVST3PresetFile(path, sampleChunk("A")));
    SessionRig rig;
    rig.processor.refuseChunks = true;
    // When the processor refuses the chunk, the load fails after the first message. No name change
    // is sent and the controller gets no component state.
    EXPECT_FALSE(rig.session.loadVST3Preset(path));
    EXPECT_TRUE(rig.processor.componentStates.empty());
    EXPECT_EQ(rig.processor.received, std::vector<std::string>{"LoadVST3Preset"});
}

TEST(PresetSession, ArrowsWalkTheListWithWrapAround)
{
    ScopedHome home;
    const std::string root = home.presets();
    makeFolders(root + "/Sub");
    writeVST3PresetFile(root + "/One.vstpreset", sampleChunk("1"));
    writeBytes(root + "/Sub/Three.fxp", makeVST2Preset(sampleChunk("Three inside")));
    writeVST3PresetFile(root + "/Two.vstpreset", sampleChunk("2"));

    SessionRig rig;
    // Before initCurrentPresetList the list is empty, so the arrow sends nothing and the index
    // stays -1.
    rig.session.previousPreset();
    EXPECT_EQ(rig.session.getCurrentPresetIndex(), -1); // nothing listed yet
    EXPECT_TRUE(rig.processor.received.empty());

    rig.session.initCurrentPresetList();
    // The case-insensitive order gives One (0), Sub/Three.fxp (1), Two (2).
    ASSERT_EQ(rig.session.presetList().size(), 3u);
    EXPECT_EQ(rig.session.getCurrentPresetIndex(), -1);

    const struct
    {
        bool next;
        int32_t index;
        const char* name;
    } steps[] = {
        {false, 2, "Two"}, {true, 0, "One"},  {false, 2, "Two"},
        {false, 1, "Three inside"}, {true, 2, "Two"}, {true, 0, "One"},
    };
    for (const auto& s : steps)
    {
        ASSERT_TRUE(s.next ? rig.session.nextPreset() : rig.session.previousPreset());
        EXPECT_EQ(rig.session.getCurrentPresetIndex(), s.index);
        EXPECT_EQ(rig.processor.engine.presetName(), s.name);
    }

    // Choosing from the menu moves the index only for listed paths.
    EXPECT_TRUE(rig.session.choosePreset(root + "/Sub/Three.fxp"));
    EXPECT_EQ(rig.session.getCurrentPresetIndex(), 1);
    writeVST3PresetFile(home.path() + "/Elsewhere.vstpreset", sampleChunk("E"));
    // A path outside the list still loads and renames the engine, but the index keeps its last
    // listed value.
    EXPECT_TRUE(rig.session.choosePreset(home.path() + "/Elsewhere.vstpreset"));
    EXPECT_EQ(rig.session.getCurrentPresetIndex(), 1);
    EXPECT_EQ(rig.processor.engine.presetName(), "Elsewhere");
}

TEST(PresetSession, RenameSendsOnlyChangedNames)
{
    SessionRig rig;
    EXPECT_EQ(rig.session.renamePreset("X/Y:Z", "Shown", "Old"), "X Y Z");
    EXPECT_EQ(rig.processor.engine.presetName(), "X Y Z");
    // An empty entry keeps the shown name, which equals the old name, so nothing is sent; received
    // therefore holds only the first rename's message.
    EXPECT_EQ(rig.session.renamePreset("", "Same", "Same"), "Same");
    EXPECT_EQ(rig.processor.received, std::vector<std::string>{"changepresetname"});
}
