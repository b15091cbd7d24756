// The preset bar in a real window: the menu mirroring a prepared presets folder, the arrows,
// the load and save dialogs through a stub dialog program, and renaming by double-click.

#include "views_fixture.h"

#include "engine/engine_state.h"
#include "tools/host/plugin_host.h"
#include "presets/preset_file.h"
#include "presets/preset_library.h"

#include <xkbcommon/xkbcommon-keysyms.h>

#include <fstream>
#include <set>
#include <sstream>
#include <sys/stat.h>

namespace tessaro::editortest {
namespace {

constexpr int kMasterVol = 178;
constexpr size_t kNameOffset = 8 + 8 * 185;

// Editor coordinates at 100 %.
constexpr double kPreviousX = 208, kNextX = 220, kArrowY = 50;
constexpr double kMenuX = 389, kMenuY = 49;
constexpr double kNameX = 290, kNameY = 50;

std::string readFile (const std::string& path)
{
	std::ifstream in (path, std::ios::binary);
	std::stringstream s;
	s << in.rdbuf ();
	return s.str ();
}

void writeFile (const std::string& path, const std::string& bytes)
{
	[[maybe_unused]] int ignored = std::system (("mkdir -p \"$(dirname '" + path + "')\"").c_str ());
	std::ofstream out (path, std::ios::binary);
	out << bytes;
}

void putBigEndian (std::string& s, uint32_t v)
{
	for (int shift = 24; shift >= 0; shift -= 8)
		s.push_back (static_cast<char> ((v >> shift) & 0xFF));
}

// An older-format program file carrying the chunk.
std::string fxpAround (const std::string& chunk)
{
	std::string s = "CcnK";
	putBigEndian (s, static_cast<uint32_t> (52 + chunk.size ()));
	s += "FPCh";
	putBigEndian (s, 1);
	s += "tsro";
	putBigEndian (s, 1);
	putBigEndian (s, 185);
	s += std::string (28, '\0');
	putBigEndian (s, static_cast<uint32_t> (chunk.size ()));
	return s + chunk;
}

class PresetBarTest : public ViewsTest
{
protected:
	void SetUp () override
	{
		ViewsTest::SetUp ();
		if (const char* path = std::getenv ("PATH"))
			previousPath = path;
		// The stub dialog program: records its arguments and answers with the prepared path.
		const std::string bin = home->path + "/bin";
		mkdir (bin.c_str (), 0755);
		writeFile (bin + "/zenity",
		           "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$HOME/dialog-args\"\n"
		           "[ -f \"$HOME/dialog-slow\" ] && exec sleep 30\n"
		           "[ -f \"$HOME/dialog-answer\" ] || exit 1\ncat \"$HOME/dialog-answer\"\n");
		chmod ((bin + "/zenity").c_str (), 0755);
		setenv ("PATH", (bin + ":" + previousPath).c_str (), 1);
		presets = home->path + "/.corvane/Tessaro/Presets";
		createInstance ();
	}
	void TearDown () override
	{
		ViewsTest::TearDown ();
		setenv ("PATH", previousPath.c_str (), 1);
	}

	// The processor's engine chunk with another master volume and name.
	std::string chunkWith (double volume, const std::string& name)
	{
		std::vector<uint8_t> bytes;
		EXPECT_TRUE (instance->getProcessorState (bytes));
		std::string chunk (bytes.begin (), bytes.begin () + kNameOffset);
		std::memcpy (&chunk[8 + 8 * kMasterVol], &volume, sizeof volume);
		chunk.push_back (static_cast<char> (name.size ()));
		return chunk + name;
	}
	void writePreset (const std::string& relative, double volume)
	{
		const std::string path = presets + "/" + relative;
		const std::string chunk = chunkWith (volume, "from chunk");
		writeFile (path, path.size () > 4 && path.substr (path.size () - 4) == ".fxp" ? fxpAround (chunk)
		                                                                             : buildVST3Preset (chunk));
	}
	void prepareFolder ()
	{
		writePreset ("b.vstpreset", 0.2);
		writePreset ("A.fxp", 0.1);
		writePreset ("c.fxb", 0.9);
		writePreset ("Bass/x.vstpreset", 0.3);
		writePreset ("Default/d.vstpreset", 0.4);
		writePreset (".hidden.vstpreset", 0.8);
		writePreset (".cache/y.vstpreset", 0.7);
	}
	std::string processorName ()
	{
		std::vector<uint8_t> bytes;
		if (!instance->getProcessorState (bytes) || bytes.size () <= kNameOffset)
			return "?";
		return std::string (bytes.begin () + kNameOffset + 1, bytes.begin () + kNameOffset + 1 + bytes[kNameOffset]);
	}
	void answerDialog (const std::string& path) { writeFile (home->path + "/dialog-answer", path + "\n"); }
	std::string dialogArguments () { return readFile (home->path + "/dialog-args"); }
	bool waitFor (const std::function<bool ()>& done)
	{
		loop->runUntil (done, 5000);
		settle (40);
		return done ();
	}
	void rename (const std::string& typed, bool clear = false)
	{
		doubleClickAt (kNameX, kNameY);
		if (clear)
			input.tapKey (XKB_KEY_BackSpace);
		else
			input.typeText (typed);
		settle (40);
		input.tapKey (XKB_KEY_Return);
		settle (80);
	}

	std::string previousPath;
	std::string presets;
};

TEST_F (PresetBarTest, TheArrowsStepThroughTheFolderInTraversalOrderAndWrap)
{
	prepareFolder ();
	ASSERT_TRUE (openEditor ());
	clickAt (kPreviousX, kArrowY);
	EXPECT_DOUBLE_EQ (controllerValue (kMasterVol), 0.4) << "previous with no current preset: the last";
	EXPECT_EQ (processorName (), "d");
	struct Step
	{
		double volume;
		const char* name;
	};
	const Step forward[] = {{0.1, "from chunk"}, {0.2, "b"}, {0.3, "x"}, {0.4, "d"}, {0.1, "from chunk"}};
	for (const auto& step : forward)
	{
		clickAt (kNextX, kArrowY);
		EXPECT_DOUBLE_EQ (controllerValue (kMasterVol), step.volume);
		EXPECT_NEAR (processorValue (kMasterVol), step.volume, 1e-6) << "the engine keeps single precision";
		EXPECT_EQ (processorName (), step.name);
	}
	clickAt (kPreviousX, kArrowY);
	EXPECT_DOUBLE_EQ (controllerValue (kMasterVol), 0.4) << "previous from the first: the last";
	screenshot ("preset_bar_d");
}

TEST_F (PresetBarTest, TheMenuMirrorsTheFolderLoadsAndKeepsTheIndexAcrossReopening)
{
	prepareFolder ();
	ASSERT_TRUE (openEditor ());
	clickAt (kMenuX, kMenuY);
	ASSERT_TRUE (waitForPopups (1));
	const auto first = host->popupWindows ().front ();
	int x, y, w, h;
	ASSERT_TRUE (host->geometry (first, x, y, w, h));
	// Load, Save As, separator, Factory, A, b, Bass; the single-entry Default folder is left out.
	EXPECT_EQ (h, 2 + 6 * 20 + 9);
	screenshot ("preset_menu");
	host->captureRoot (x, y, w, h).savePng (outputFolder () + "/preset_menu_window.png");

	// The Bass sub-menu opens beside its entry and holds x.
	input.moveTo (x + w / 2, y + 1 + 5 * 20 + 9 + 10);
	ASSERT_TRUE (waitForPopups (2));
	uint32_t submenu = 0;
	for (auto id : host->popupWindows ())
		if (id != first)
			submenu = id;
	int sx, sy, sw, sh;
	ASSERT_TRUE (host->geometry (submenu, sx, sy, sw, sh));
	EXPECT_EQ (sh, 2 + 20);
	input.click (sx + sw / 2, sy + 11);
	ASSERT_TRUE (waitForPopups (0));
	settle (60);
	EXPECT_DOUBLE_EQ (controllerValue (kMasterVol), 0.3);
	EXPECT_EQ (processorName (), "x");

	clickAt (kMenuX, kMenuY);
	ASSERT_TRUE (waitForPopups (1));
	chooseMenuEntry (5, 1);
	EXPECT_DOUBLE_EQ (controllerValue (kMasterVol), 0.2);

	// The chosen preset carries the check mark: its row differs from the first opening, the
	// "Load" row does not.
	const Image before = Image::loadPng (outputFolder () + "/preset_menu_window.png");
	clickAt (kMenuX, kMenuY);
	ASSERT_TRUE (waitForPopups (1));
	const Image marked = host->captureRoot (x, y, w, h);
	marked.savePng (outputFolder () + "/preset_menu_marked.png");
	EXPECT_GT (compareImages (marked.crop (0, 1 + 4 * 20 + 9, 24, 20), before.crop (0, 1 + 4 * 20 + 9, 24, 20), 40)
	               .fractionDifferent,
	           0.02);
	EXPECT_EQ (compareImages (marked.crop (0, 1, 24, 20), before.crop (0, 1, 24, 20), 40).fractionDifferent, 0.);
	input.tapKey (XKB_KEY_Escape);
	ASSERT_TRUE (waitForPopups (0));

	// The index travels with the processor: after reopening, next goes on from b.
	closeEditor ();
	ASSERT_TRUE (openEditor ());
	clickAt (kNextX, kArrowY);
	EXPECT_DOUBLE_EQ (controllerValue (kMasterVol), 0.3);
}

// The vertical centres of the check marks in a menu window: bright strokes in the margin
// left of the entry texts.
std::vector<int> checkMarks (HostWindow& host, uint32_t menuWindow)
{
	int x, y, w, h;
	if (!host.geometry (menuWindow, x, y, w, h))
		return {};
	const Image image = host.captureRoot (x, y, w, h);
	std::vector<int> marks;
	int bandStart = -1;
	for (int row = 0; row <= h; ++row)
	{
		bool bright = false;
		for (int col = 2; row < h && col < 22; ++col)
			bright |= red (image.at (col, row)) > 200 && green (image.at (col, row)) > 200;
		if (bright && bandStart < 0)
			bandStart = row;
		if (!bright && bandStart >= 0)
		{
			marks.push_back ((bandStart + row) / 2);
			bandStart = -1;
		}
	}
	return marks;
}

TEST_F (PresetBarTest, TheMenuTicksTheCurrentPresetAndOnlyIt)
{
	prepareFolder ();
	ASSERT_TRUE (openEditor ());
	for (int i = 0; i < 4 && processorName () != "b"; ++i)
		clickAt (kNextX, kArrowY);
	ASSERT_EQ (processorName (), "b");
	closeEditor ();

	// Rows: Load, Save As, separator, Factory, A, b, Bass (20 px each, the separator 9 px, 1 px
	// border).
	const int rowOfB = 1 + 2 * 20 + 9 + 2 * 20 + 10;
	const int rowOfBass = rowOfB + 20;
	auto openMenu = [&] {
		clickAt (kMenuX, kMenuY);
		return waitForPopups (1);
	};
	auto openBass = [&] {
		int x, y, w, h;
		host->geometry (host->popupWindows ().front (), x, y, w, h);
		input.moveTo (x + w / 2, y + rowOfBass);
		return waitForPopups (2);
	};
	auto closeMenus = [&] {
		input.tapKey (XKB_KEY_Escape);
		input.tapKey (XKB_KEY_Escape);
		return waitForPopups (0);
	};
	auto marksNear = [] (const std::vector<int>& marks, int row) {
		return marks.size () == 1 && std::abs (marks[0] - row) <= 5;
	};

	auto chooseX = [&] {
		ASSERT_TRUE (openMenu ());
		ASSERT_TRUE (openBass ());
		int x, y, w, h;
		ASSERT_TRUE (host->geometry (host->popupWindows ().back (), x, y, w, h));
		input.click (x + w / 2, y + 11);
		ASSERT_TRUE (waitForPopups (0));
		settle (60);
	};
	auto choose = [&] (int entry, int separators) {
		ASSERT_TRUE (openMenu ());
		chooseMenuEntry (entry, separators);
		settle (300); // the dialog program answers "cancelled"
	};
	constexpr int kNone = -1;
	struct Step
	{
		const char* what;
		std::function<void ()> action;
		const char* preset;
		int topMark; // row of the one mark in the top menu, or kNone
		int bassMark; // row of the one mark in the Bass sub-menu, or kNone
	};
	const Step steps[] = {
	    {"opening", [&] { ASSERT_TRUE (openEditor ()); }, "b", rowOfB, kNone},
	    {"x from the sub-menu", chooseX, "x", kNone, 11},
	    {"b from the top menu", [&] { choose (5, 1); }, "b", rowOfB, kNone},
	    {"a cancelled Save As", [&] { choose (1, 0); }, "b", rowOfB, kNone},
	    {"a cancelled Load", [&] { choose (0, 0); }, "b", rowOfB, kNone},
	};
	for (const auto& step : steps)
	{
		SCOPED_TRACE (step.what);
		step.action ();
		EXPECT_EQ (processorName (), step.preset);
		ASSERT_TRUE (openMenu ());
		const auto top = checkMarks (*host, host->popupWindows ().front ());
		if (step.topMark == kNone)
			EXPECT_TRUE (top.empty ());
		else
			EXPECT_TRUE (marksNear (top, step.topMark)) << top.size () << " marks";
		int x, y, w, h;
		ASSERT_TRUE (host->geometry (host->popupWindows ().front (), x, y, w, h));
		host->captureRoot (x, y, w, h).savePng (outputFolder () + "/preset_menu_after_" + std::to_string (&step - steps) + ".png");
		ASSERT_TRUE (openBass ());
		const auto bass = checkMarks (*host, host->popupWindows ().back ());
		if (step.bassMark == kNone)
			EXPECT_TRUE (bass.empty ());
		else
			EXPECT_TRUE (marksNear (bass, step.bassMark)) << bass.size () << " marks";
		ASSERT_TRUE (closeMenus ());
	}
}

TEST_F (PresetBarTest, SaveAsAndLoadGoThroughTheDialogProgram)
{
	prepareFolder ();
	ASSERT_TRUE (openEditor ());
	rename ("Warm");
	ASSERT_EQ (processorName (), "Warm");
	automate (kMasterVol, 0.65);

	const std::string saved = home->path + "/out/Warm pad";
	[[maybe_unused]] int ignored = std::system (("mkdir -p '" + home->path + "/out'").c_str ());
	answerDialog (saved);
	clickAt (kMenuX, kMenuY);
	ASSERT_TRUE (waitForPopups (1));
	chooseMenuEntry (1);
	ASSERT_TRUE (waitFor ([&] { return !readFile (saved + ".vstpreset").empty (); }));
	const std::string file = readFile (saved + ".vstpreset");
	std::vector<uint8_t> state;
	ASSERT_TRUE (instance->getProcessorState (state));
	EXPECT_EQ (file.size (), 128 + state.size ());
	EXPECT_EQ (file.substr (0, 4), "VST3");
	const std::string args = dialogArguments ();
	EXPECT_NE (args.find ("--title=Save preset as"), std::string::npos) << args;
	EXPECT_NE (args.find ("--save"), std::string::npos) << args;
	EXPECT_NE (args.find ("--filename=Warm.vstpreset"), std::string::npos) << args;

	// Loading the saved file through the load dialog brings its values and its file name.
	automate (kMasterVol, 0.1);
	answerDialog (saved + ".vstpreset");
	clickAt (kMenuX, kMenuY);
	ASSERT_TRUE (waitForPopups (1));
	chooseMenuEntry (0);
	ASSERT_TRUE (waitFor ([&] { return std::abs (controllerValue (kMasterVol) - 0.65) < 1e-6; }));
	EXPECT_EQ (processorName (), "Warm pad");
	EXPECT_NE (dialogArguments ().find ("--title=Load preset"), std::string::npos);

	// The load dialog takes only ".vstpreset" files.
	answerDialog (presets + "/A.fxp");
	clickAt (kMenuX, kMenuY);
	ASSERT_TRUE (waitForPopups (1));
	chooseMenuEntry (0);
	settle (300);
	EXPECT_NEAR (controllerValue (kMasterVol), 0.65, 1e-6);
	screenshot ("preset_bar_loaded");
}

TEST_F (PresetBarTest, RenamingByDoubleClickAppliesTheNameRules)
{
	ASSERT_TRUE (openEditor ());
	struct Case
	{
		std::string typed;
		bool clear;
		std::string stored;
	};
	const Case cases[] = {
	    {"X/Y:Z", false, "X Y Z"},
	    {"abcdefghijklmnopqrstuvwxyz1234", false, "abcdefghijklmnopqrstuvwx"},
	    {"", true, "abcdefghijklmnopqrstuvwx"},
	    {"a\"b*c<d>e?f\\g|h", false, "a b c d e f g h"},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE (c.typed);
		rename (c.typed, c.clear);
		EXPECT_EQ (processorName (), c.stored);
	}
	screenshot ("preset_renamed");
	// With the settings overlay shown a double-click does not start a rename.
	clickAt (719, 17);
	rename ("hidden");
	EXPECT_EQ (processorName (), "a b c d e f g h");
}

TEST_F (PresetBarTest, RenamingInAnXEmbedHostAsksForTheKeyboardAndGivesItBack)
{
	ASSERT_TRUE (openEditor ());
	const auto children = host->children ();
	ASSERT_EQ (children.size (), 1u);
	host->embed (children.front ());
	settle ();
	ASSERT_EQ (host->inputFocus (), host->id ());
	auto typeAway = [&] (const std::string& text) {
		// Away from the window the keys reach the host, which forwards them while the
		// editor has the focus.
		input.moveTo (1800, 1150);
		input.typeText (text);
		settle (60);
	};

	doubleClickAt (kNameX, kNameY);
	EXPECT_EQ (host->focusRequests (), 1);
	EXPECT_TRUE (host->clientHasFocus ());
	EXPECT_EQ (host->inputFocus (), host->id ()) << "the host keeps the keyboard";
	typeAway ("Warm");
	input.tapKey (XKB_KEY_Return);
	settle (80);
	EXPECT_EQ (processorName (), "Warm");
	EXPECT_FALSE (host->clientHasFocus ()) << "the keyboard is given back when the entry ends";
	typeAway ("zz");
	EXPECT_EQ (processorName (), "Warm");

	// The host taking the focus away ends an entry as leaving it does.
	doubleClickAt (kNameX, kNameY);
	EXPECT_EQ (host->focusRequests (), 2);
	typeAway ("Cold");
	host->takeFocusFromClient ();
	settle (80);
	EXPECT_EQ (processorName (), "Cold");
	typeAway ("zz");
	EXPECT_EQ (processorName (), "Cold");
	EXPECT_EQ (host->inputFocus (), host->id ());
	screenshot ("rename_xembed");
}

TEST_F (PresetBarTest, PresetFilesDroppedFromAFileManagerLoadAndOtherFilesAreRefused)
{
	prepareFolder ();
	writePreset ("my 100% pad.vstpreset", 0.35);
	writeFile (presets + "/notes.txt", "not a preset\n");
	ASSERT_TRUE (openEditor ());
	const auto children = host->children ();
	ASSERT_EQ (children.size (), 1u);
	DragSource source;
	ASSERT_TRUE (source.isValid ());
	const std::string folder = "file://" + presets + "/";
	struct Case
	{
		const char* what;
		std::vector<std::string> uris;
		bool offered; // the drag cursor says the drop would be taken
		bool taken;
		double volume; // afterwards
		const char* name;
	};
	const Case cases[] = {
	    {"a .vstpreset", {folder + "b.vstpreset"}, true, true, 0.2, "b"},
	    {"an .fxp, from localhost", {"file://localhost" + presets + "/A.fxp"}, true, true, 0.1, "from chunk"},
	    {"a name with escapes", {folder + "my%20100%25%20pad.vstpreset"}, true, true, 0.35, "my 100% pad"},
	    {"an .fxb that is no bank", {folder + "c.fxb"}, true, false, 0.5, "kept"},
	    {"a text file", {folder + "notes.txt"}, false, false, 0.5, "kept"},
	    {"two presets at once", {folder + "b.vstpreset", folder + "A.fxp"}, false, false, 0.5, "kept"},
	    {"a file on another host", {"file://elsewhere" + presets + "/b.vstpreset"}, false, false, 0.5, "kept"},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE (c.what);
		automate (kMasterVol, 0.5);
		rename ("kept");
		int rx, ry;
		rootPoint (380, 250, rx, ry);
		source.enter (children.front (), rx, ry, c.uris);
		// The first answer comes before the list has arrived; moving on brings the real one.
		for (int i = 0; i < 10; ++i)
		{
			settle (30);
			source.serve ();
			source.move (rx + i, ry);
		}
		settle (30);
		source.serve ();
		ASSERT_TRUE (source.statusReceived ());
		EXPECT_EQ (source.accepted (), c.offered) << "the drag cursor";
		EXPECT_EQ (source.action (), c.offered ? "XdndActionCopy" : "");
		source.drop ();
		ASSERT_TRUE (waitFor ([&] {
			source.serve ();
			return source.finished ();
		}));
		EXPECT_EQ (source.dropAccepted (), c.taken);
		EXPECT_NEAR (controllerValue (kMasterVol), c.volume, 1e-6);
		EXPECT_EQ (processorName (), c.name);
	}
	// A drag that leaves changes nothing.
	automate (kMasterVol, 0.5);
	int rx, ry;
	rootPoint (380, 250, rx, ry);
	source.enter (children.front (), rx, ry, {folder + "b.vstpreset"});
	settle (60);
	source.serve ();
	source.leave ();
	settle (60);
	EXPECT_EQ (controllerValue (kMasterVol), 0.5);
	screenshot ("dropped_preset");
}

TEST_F (PresetBarTest, ClosingTheWindowEndsAnOpenDialogAndTheRenameField)
{
	writeFile (home->path + "/dialog-slow", "");
	const std::string target = home->path + "/never";
	answerDialog (target);
	ASSERT_TRUE (openEditor ());
	clickAt (kMenuX, kMenuY);
	ASSERT_TRUE (waitForPopups (1));
	chooseMenuEntry (1);
	ASSERT_TRUE (waitFor ([&] { return !dialogArguments ().empty (); }));
	doubleClickAt (kNameX, kNameY);
	input.typeText ("unfinished");
	const auto editing = screenshot ("preset_rename_field");
	// The field lies over the name display, framed in the accent colour.
	bool framed = false;
	for (double x = 226; x < 231; x += 1)
	{
		const uint32_t p = pixelAt (editing, x, kNameY);
		framed |= red (p) > 150 && blue (p) < 80;
	}
	EXPECT_TRUE (framed);
	closeEditor ();
	EXPECT_TRUE (readFile (target + ".vstpreset").empty ());
	EXPECT_NE (processorName (), "unfinished");
	// The editor opens again with a working preset bar.
	ASSERT_TRUE (openEditor ());
	rename ("Again");
	EXPECT_EQ (processorName (), "Again");
}

// The factory library as the bundle ships it, in the menu's order: categories, then presets.
struct FactoryMenu
{
	std::vector<std::string> categories;
	std::vector<std::vector<std::string>> paths;

	FactoryMenu ()
	{
		const std::string folder = TessaroHost::defaultBundlePath () + "/Contents/Resources/Presets";
		for (const auto& entry : buildPresetMenu (folder))
		{
			categories.push_back (entry.title);
			paths.emplace_back ();
			for (const auto& preset : entry.children)
				paths.back ().push_back (preset.path);
		}
	}
};

class FactoryMenuTest : public PresetBarTest
{
protected:
	// Opens the preset menu, the Factory sub-menu and the category's sub-menu, and clicks
	// the preset's row.
	void chooseFactoryPreset (int category, int preset)
	{
		clickAt (kMenuX, kMenuY);
		ASSERT_TRUE (waitForPopups (1));
		ASSERT_TRUE (hoverRow (host->popupWindows ().front (), 1 + 2 * 20 + 9 + 10, 2));
		ASSERT_TRUE (hoverRow (newestPopup (), 1 + category * 20 + 10, 3));
		int x, y, w, h;
		ASSERT_TRUE (host->geometry (newestPopup (), x, y, w, h));
		input.click (x + w / 2, y + 1 + preset * 20 + 10);
		ASSERT_TRUE (waitForPopups (0));
		settle (40);
	}
	bool hoverRow (uint32_t menu, int row, size_t expectedMenus)
	{
		int x, y, w, h;
		if (!host->geometry (menu, x, y, w, h))
			return false;
		known.insert (menu);
		input.moveTo (x + w / 2, y + row);
		return waitForPopups (expectedMenus);
	}
	uint32_t newestPopup ()
	{
		for (auto id : host->popupWindows ())
			if (!known.count (id))
				return id;
		return host->popupWindows ().back ();
	}
	// The processor's values equal the file's, and it carries the file's name.
	void expectProcessorHolds (const std::string& path)
	{
		VST3PresetContents contents;
		ASSERT_TRUE (readVST3PresetFile (path, contents)) << path;
		const EngineState file = parseEngineChunk (contents.componentState.data (), contents.componentState.size ());
		std::vector<uint8_t> bytes;
		ASSERT_TRUE (instance->getProcessorState (bytes));
		const EngineState now = parseEngineChunk (bytes.data (), bytes.size ());
		EXPECT_EQ (now.nameString (), getBaseName (path));
		for (int id = 0; id < 179; ++id)
			ASSERT_FLOAT_EQ (static_cast<float> (now.values[id]), static_cast<float> (file.values[id])) << "id " << id;
	}

	FactoryMenu factory;
	std::set<uint32_t> known;
};

TEST_F (FactoryMenuTest, EveryFactoryPresetLoadsFromTheMenuIntoTheProcessor)
{
	ASSERT_GE (factory.categories.size (), 5u);
	ASSERT_TRUE (openEditor ());
	for (size_t c = 0; c < factory.categories.size (); ++c)
		for (size_t p = 0; p < factory.paths[c].size (); ++p)
		{
			SCOPED_TRACE (factory.paths[c][p]);
			known.clear ();
			chooseFactoryPreset (static_cast<int> (c), static_cast<int> (p));
			expectProcessorHolds (factory.paths[c][p]);
			if (c == 0 && p == 0)
				screenshot ("factory_preset_loaded");
		}
}

TEST_F (FactoryMenuTest, ArrowsWalkTheFactoryListAndARenameSavesAUserCopy)
{
	prepareFolder ();
	ASSERT_TRUE (openEditor ());
	chooseFactoryPreset (0, 0);
	expectProcessorHolds (factory.paths[0][0]);

	// The arrows stay in the factory list: on into the next category, and back round to its end.
	clickAt (kNextX, kArrowY);
	expectProcessorHolds (factory.paths[0].size () > 1 ? factory.paths[0][1] : factory.paths[1][0]);
	clickAt (kPreviousX, kArrowY);
	clickAt (kPreviousX, kArrowY);
	expectProcessorHolds (factory.paths.back ().back ());

	// Save As proposes the user's folder, never the bundle.
	clickAt (kMenuX, kMenuY);
	ASSERT_TRUE (waitForPopups (1));
	chooseMenuEntry (1);
	ASSERT_TRUE (waitFor ([&] { return !dialogArguments ().empty (); }));
	const std::string proposed = presets + "/" + getBaseName (factory.paths.back ().back ()) + ".vstpreset";
	EXPECT_NE (dialogArguments ().find ("--filename=" + proposed), std::string::npos) << dialogArguments ();
	settle (300);

	// Renaming makes a user preset under the new name; the factory file stays as it was and
	// the arrows now walk the user's list, where the copy sits between Bass/x and Default/d.
	const std::string factoryBytes = readFile (factory.paths.back ().back ());
	rename ("Bright");
	EXPECT_EQ (processorName (), "Bright");
	const std::string copy = presets + "/Bright.vstpreset";
	ASSERT_FALSE (readFile (copy).empty ());
	EXPECT_EQ (readFile (factory.paths.back ().back ()), factoryBytes);
	clickAt (kNextX, kArrowY);
	EXPECT_EQ (processorName (), "d");
	clickAt (kPreviousX, kArrowY);
	clickAt (kPreviousX, kArrowY);
	EXPECT_EQ (processorName (), "x");

	// A second copy under a taken name never replaces the first.
	chooseFactoryPreset (0, 0);
	rename ("Bright");
	EXPECT_FALSE (readFile (presets + "/Bright 2.vstpreset").empty ());
	EXPECT_EQ (readFile (copy).substr (0, 4), "VST3");
}

} // namespace
} // namespace tessaro::editortest
