// The whole editor on a stand-in plug-in, without a VST3 view: it opens in a host-like window
// under Xvfb, the X test extension drives its widgets, and the stand-in records what a host
// would see of the edits.

#include "editor_fixture.h"

#include "editor/controls/slider.h"
#include "editor/controls/tab_view.h"
#include "editor/editor_host.h"
#include "editor/fx_view.h"
#include "editor/param_container.h"
#include "editor/preset_bar.h"
#include "editor/tessaro_editor.h"
#include "editor/views/fx_panels.h"
#include "editor/views/looper_views.h"
#include "editor/views/settings_view.h"
#include "engine/engine_state.h"
#include "engine/parameters.h"
#include "presets/preset_file.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <array>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace VSTGUI;
using namespace tessaro::xtest;

// Reports every message as sent and keeps nothing.
class NullMessenger : public PresetMessenger
{
public:
	bool send (const TessaroMessage::Message&) override { return true; }
};

// The plug-in as the editor sees it: values from the table's defaults, every edit gesture
// recorded in order, and each performed value echoed back as a host echoes its controller.
class StandInHost : public EditorHost
{
public:
	struct Event
	{
		char kind; // 'b' begin, 'p' perform, 'e' end
		int32_t id;
	};

	// Starts every parameter at its table default, as a freshly loaded plug-in would.
	explicit StandInHost (X11::IRunLoop* loop) : loop (loop)
	{
		for (int32_t id = 0; id < kNumParameters; ++id)
			values[static_cast<size_t> (id)] = parameterTable ()[id].registeredDefault;
	}

	double getParameter (int32_t id) const override { return values[static_cast<size_t> (id)]; }
	void beginEdit (int32_t id) override { events.push_back ({'b', id}); }
	// The value is stored before the echo, so getParameter already returns it when the editor
	// reacts.
	bool performEdit (int32_t id, double value) override
	{
		events.push_back ({'p', id});
		values[static_cast<size_t> (id)] = value;
		// Null until open() links the editor, so edits made before that are recorded but not
		// echoed.
		if (editor)
			editor->setParameter (id, value);
		return true;
	}
	void endEdit (int32_t id) override { events.push_back ({'e', id}); }
	// Every hidden parameter reads 0.2, which is the size the settings test expects to be written
	// back.
	double getHiddenParameter (int32_t) const override { return 0.2; }
	bool setHiddenParameter (int32_t, double) override { return true; }
	std::string getHostName () const override { return {}; }
	PresetMessenger& messenger () override { return messages; }
	// Accepts without resizing the window, which stays at 760 × 470.
	bool requestResize (int32_t, int32_t) override { return true; }
	X11::IRunLoop* runLoop () const override { return loop; }
	std::string factoryPresetsFolder () const override { return presetsFolder; }
	// Records each write as "size colour" instead of touching a file.
	bool writeEditorSettings (double size, const std::string& colour) override
	{
		writtenSettings.emplace_back (std::to_string (size) + " " + colour);
		return true;
	}

	std::array<double, kNumParameters> values {};
	std::vector<Event> events;
	TessaroEditor* editor {nullptr};
	std::string presetsFolder;
	std::vector<std::string> writtenSettings;

private:
	X11::IRunLoop* loop;
	NullMessenger messages;
};

class EditorAloneTest : public ::testing::Test
{
public:
	void SetUp () override
	{
		// Xvfb is shared across tests and started only by the first one that finds it down.
		ASSERT_TRUE (sharedXvfb ().isRunning () || sharedXvfb ().start ());
		loop = makeOwned<TestRunLoop> ();
		window = std::make_unique<HostWindow> (760, 470);
		input = std::make_unique<Input> ();
		plugin = std::make_unique<StandInHost> (loop.get ());
		ASSERT_TRUE (window->isValid () && input->isValid ());
	}

	// The editor is closed before it is destroyed. The short run afterwards lets the loop finish
	// any work it queued before the next test builds new windows.
	void TearDown () override
	{
		if (editor)
			editor->close ();
		editor.reset ();
		settle (30);
	}

	// The editor keeps a reference to *plugin, so plugin must not be replaced while an editor
	// exists.
	void open ()
	{
		editor = std::make_unique<TessaroEditor> (*plugin);
		plugin->editor = editor.get ();
		ASSERT_TRUE (editor->open (window->handle ()));
		settle (150);
		// Whatever opening produced is dropped, so the checks see only the test's own actions.
		plugin->events.clear ();
	}

	void settle (int ms) { loop->runFor (ms); }
	// Input works in root-window coordinates, so window points are translated first.
	void root (double x, double y, int& rx, int& ry) const
	{
		window->toRoot (static_cast<int> (x), static_cast<int> (y), rx, ry);
	}
	void click (double x, double y, int button = 1)
	{
		int rx, ry;
		root (x, y, rx, ry);
		input->click (rx, ry, button);
		settle (60);
	}
	void drag (double x, double y, double toX, double toY)
	{
		int rx, ry, tx, ty;
		root (x, y, rx, ry);
		root (toX, toY, tx, ty);
		input->drag (rx, ry, tx, ty, 12);
		settle (60);
	}
	// Waits for the pop-up menu and clicks its entry `index` (20 px entries, 1 px border).
	void chooseEntry (int index)
	{
		std::vector<uint32_t> popups;
		// Polls every 20 ms for up to 2 s, because the menu window appears asynchronously.
		for (int waited = 0; waited < 2000 && popups.empty (); waited += 20)
		{
			settle (20);
			window->sync ();
			popups = window->popupWindows ();
		}
		ASSERT_FALSE (popups.empty ()) << "no menu opened";
		int x, y, w, h;
		ASSERT_TRUE (window->geometry (popups[0], x, y, w, h));
		// Entry centre: top + 1 border + 20 per entry + 10, so entry 5 is clicked 111 px below the
		// menu's top.
		input->click (x + w / 2, y + 1 + 20 * index + 10);
		settle (80);
	}

	// The first view of type T anywhere in the window, or null.
	template <typename T>
	T* find (const std::function<bool (T*)>& match = [] (T*) { return true; }) const
	{
		T* found = nullptr;
		std::function<void (CView*)> visit = [&] (CView* view) {
			// Children are visited depth-first and the !found check keeps the first match, even
			// though the traversal continues.
			if (auto* t = dynamic_cast<T*> (view); t && !found && match (t))
				found = t;
			if (auto* container = dynamic_cast<CViewContainer*> (view))
				container->forEachChild (visit);
		};
		editor->getFrame ()->forEachChild (visit);
		return found;
	}

	SharedPointer<TestRunLoop> loop;
	std::unique_ptr<HostWindow> window;
	std::unique_ptr<Input> input;
	std::unique_ptr<StandInHost> plugin;
	std::unique_ptr<TessaroEditor> editor;
};

// Slot rows start 100 px down and 80 px apart; a row's effect panel spans x 270..720 and
// 5..70 below the row's top.
constexpr double kPanelLeft = 270., kRowTop = 100., kRowStep = 80.;
// Slot 2's panel top is 100 + 160 + 5 = 265.
double panelTop (int slot) { return kRowTop + kRowStep * slot + 5.; }

struct EditCase
{
	const char* name;
	std::function<void (EditorAloneTest&)> act;
	std::set<int32_t> expected; // ids the action edits (a range is listed by its ends)
	bool range; // expected holds the first and last id of a range
};

// Each case runs on a fresh host and editor with slot 0 a gater, slot 1 a looper, slot 2 a reverb
// with its bypass on, and random effects enabled. The recorded events are then checked for gesture
// nesting and for which ids were edited.
TEST_F (EditorAloneTest, EverySwapAndWidgetEditReachesTheHostInsideAGesture)
{
	tessaro::editortest::TemporaryHome home;
	// The gater's 32 step parameters follow kStepValue1 consecutively.
	const auto step = [] (int k) { return kStepValue1 + k; };
	const EditCase cases[] = {
	    {"master volume knob", [] (EditorAloneTest& t) { t.drag (671, 47, 671, 20); }, {kMasterVol}, false},
	    {"bypass button", [] (EditorAloneTest& t) { t.click (222, 137); }, {kFx1Bypass}, false},
	    {"effect selector", [] (EditorAloneTest& t) { t.click (105, 297); t.chooseEntry (5); }, {kFx1Id + 2}, false},
	    {"effect panel knob", [] (EditorAloneTest& t) { t.drag (310, panelTop (2) + 36, 310, panelTop (2) + 6); },
	     {}, false},
	    {"gater steps", [] (EditorAloneTest& t) { t.drag (kPanelLeft + 10, panelTop (0) + 20, kPanelLeft + 200, panelTop (0) + 50); },
	     {step (0), step (31)}, true},
	    {"gater pattern menu", [] (EditorAloneTest& t) { t.click (500, panelTop (0) + 30, 3); t.chooseEntry (1); },
	     {step (0), step (31)}, true},
	    {"looper slice bars", [] (EditorAloneTest& t) { t.drag (kPanelLeft + 60, panelTop (1) + 20, kPanelLeft + 300, panelTop (1) + 30); },
	     {kLoopSize1, kLoopSize1 + 31}, true},
	    {"looper gate bars", [] (EditorAloneTest& t) { t.drag (kPanelLeft + 60, panelTop (1) + 55, kPanelLeft + 300, panelTop (1) + 50); },
	     {kLoopGate1, kLoopGate1 + 31}, true},
	    {"loop menu", [] (EditorAloneTest& t) { t.click (500, panelTop (1) + 20, 3); t.chooseEntry (0); }, {kLoopNbSlice}, false},
	    {"settings tab", [] (EditorAloneTest& t) { t.click (719, 17); t.click (100, 460); t.click (736, 18); }, {kSettingsTab}, false},
	    {"slot swap", [] (EditorAloneTest& t) { t.drag (40, 110, 40, 270); },
	     {kFx1Id, kFx1Id + 2, kFx1Bypass, kFx1Bypass + 2}, false},
	    {"random button", [] (EditorAloneTest& t) { t.click (69, 439); }, {kFx1Id, kFx1Id + 1, kFx1Id + 2, kFx1Id + 3}, false},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE (c.name);
		// The previous case's editor was reset at the end of its iteration, so no editor still
		// refers to the host being replaced here.
		plugin = std::make_unique<StandInHost> (loop.get ());
		plugin->values[kFx1Id] = effectValue (kGater);
		plugin->values[kFx1Id + 1] = effectValue (kLooper);
		plugin->values[kFx1Id + 2] = effectValue (kReverb);
		plugin->values[kFx1Bypass + 2] = 1.;
		plugin->values[kRandomFx] = 1.;
		open ();
		c.act (*this);
		// Events are read only after closing, so anything the editor ends or sends while closing
		// is counted too.
		editor->close ();
		std::map<int32_t, int> depths;
		std::set<int32_t> performed;
		for (const auto& e : plugin->events)
		{
			// Depth per id: 1 inside a gesture, 0 outside it.
			int& depth = depths[e.id];
			// A begin must find depth 0, a perform must find depth above 0, and an end must bring
			// the depth back down from above 0.
			if (e.kind == 'b')
				EXPECT_EQ (depth++, 0) << "a second begin for " << e.id;
			else if (e.kind == 'p')
			{
				EXPECT_GT (depth, 0) << "an edit of " << e.id << " outside a gesture";
				performed.insert (e.id);
			}
			else
				EXPECT_GT (depth--, 0) << "an end without a begin for " << e.id;
		}
		// A gesture begun and never ended leaves its id at depth 1.
		for (const auto& [id, depth] : depths)
			EXPECT_EQ (depth, 0) << "a gesture left open on " << id;
		// Guards against a click that missed its widget, which would otherwise pass every check
		// below.
		ASSERT_FALSE (performed.empty ()) << "nothing was edited";
		for (const int32_t id : performed)
		{
			// In a range case every edited id must fall between the two listed ends; the whole
			// range need not be edited.
			if (c.range)
			{
				EXPECT_TRUE (id >= *c.expected.begin () && id <= *c.expected.rbegin ()) << id;
			}
			else if (!c.expected.empty ())
			{
				EXPECT_TRUE (c.expected.count (id)) << id;
			}
			else
			{
				// With no ids listed, any parameter of the reverb counts, since slot 2 holds the
				// reverb panel being dragged.
				EXPECT_EQ (parameterTable ()[id].effect, kReverb) << id;
			}
		}
		// Listed ids must be matched exactly: the slot swap, for example, must edit both swapped
		// effects and both bypasses, and nothing else.
		if (!c.range && !c.expected.empty ())
		{
			EXPECT_EQ (performed, c.expected);
		}
		// Reset before the next iteration replaces plugin, which the editor references.
		editor.reset ();
		settle (30);
	}
}

// What a host change moves: the control under the id, and every view subscribed to it.
TEST_F (EditorAloneTest, HostChangesReachTheViewsThatShowThem)
{
	tessaro::editortest::TemporaryHome home;
	plugin->values[kFx1Id] = effectValue (kGater);
	plugin->values[kFx1Id + 1] = effectValue (kLooper);
	open ();
	FxView* gaterRow = editor->getFxView (0);
	FxView* looperRow = editor->getFxView (1);
	auto* gater = gaterRow->gaterPanel;
	auto* looper = looperRow->looperPanel;
	struct Change
	{
		int32_t id;
		double value;
		std::function<bool ()> shown;
	};
	const Change changes[] = {
	    {kStepValue1 + 3, 0.75, [&] { return gater->getSlider (3)->getValue () == 0.75f; }},
	    {kLoopSize1 + 2, 0.25, [&] { return looper->slicerView->getBarValue (2) == 0.25f; }},
	    {kLoopGate1 + 5, 0.5, [&] { return looper->gateView->getBarValue (5) == 0.5f; }},
	    {kLoopNbSlice, 1., [&] { return looper->slicerView->nbSlices == 16 && looper->gateView->nbSlices == 16; }},
	    {kMasterVol, 0.3, [&] { return std::abs (editor->getControl (kMasterVol)->getValueNormalized () - 0.3f) < 1e-6f; }},
	    {kSettingsTab, 1., [&] { return find<SettingsView2> ()->getTabView ()->getCurrentIndex () == 1; }},
	    {kFx1Id + 2, effectValue (kDelay), [&] { return editor->getFxView (2)->visiblePanel () == kDelay; }},
	};
	for (const auto& c : changes)
	{
		SCOPED_TRACE (c.id);
		plugin->values[static_cast<size_t> (c.id)] = c.value;
		// Called directly instead of through performEdit, so no gesture events should appear.
		editor->setParameter (c.id, c.value);
		EXPECT_TRUE (c.shown ());
	}
	// Any recorded event would mean the editor turned a host update back into an edit.
	EXPECT_TRUE (plugin->events.empty ()) << "a host change is no edit";
}

// The seams of the host beyond parameters: the factory presets come from its folder, and
// the settings the window leaves are written through it.
TEST_F (EditorAloneTest, FactoryPresetsAndSettingsGoThroughTheHost)
{
	tessaro::editortest::TemporaryHome home;
	// The folder lies inside the temporary HOME, which is removed when home goes out of scope.
	plugin->presetsFolder = home.path + "/factory";
	::mkdir (plugin->presetsFolder.c_str (), 0775);
	::mkdir ((plugin->presetsFolder + "/Bass").c_str (), 0775);
	std::array<float, kNumParameters> values {};
	// An all-zero parameter chunk is enough here; only the folder structure is checked.
	ASSERT_TRUE (writeVST3PresetFile (plugin->presetsFolder + "/Bass/Stand In.vstpreset", buildEngineChunk (values, "Stand In")));
	open ();
	auto* presets = find<COptionMenu> ([] (COptionMenu* m) { return m->getTag () == PresetBar::kPresetMenuTag; });
	ASSERT_NE (presets, nullptr);
	COptionMenu* factory = nullptr;
	for (int32_t i = 0; i < presets->getNbEntries (); ++i)
		if (presets->getEntry (i)->getTitle () == "Factory")
			factory = presets->getEntry (i)->getSubmenu ();
	ASSERT_NE (factory, nullptr) << "the host's folder fills the factory menu";
	ASSERT_EQ (factory->getNbEntries (), 1);
	EXPECT_EQ (factory->getEntry (0)->getTitle (), "Bass");
	editor->close ();
	// Exactly one write, made by close().
	ASSERT_EQ (plugin->writtenSettings.size (), 1u);
	EXPECT_EQ (plugin->writtenSettings[0], std::to_string (0.2) + " #be961eff");
	struct stat info {};
	EXPECT_NE (::stat ((home.path + "/.corvane/Tessaro/TessaroFX.conf").c_str (), &info), 0)
	    << "the stand-in keeps the settings file untouched";
}

} // namespace
