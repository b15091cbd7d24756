// The preset bar as a part of its own: built on a stand-in plug-in, without the editor or a
// window, its arrows load presets through the message channel and its menu ticks follow.

#include "editor_fixture.h"

#include "editor/controls/arrow_button.h"
#include "editor/editor_host.h"
#include "editor/my_menu_item.h"
#include "editor/preset_bar.h"
#include "editor/views/touch_display.h"
#include "engine/engine_state.h"
#include "instance/editor_protocol.h"
#include "presets/preset_file.h"
#include "presets/preset_library.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

namespace {

using namespace VSTGUI;

// Takes every message and keeps the keys, in order.
class RecordingMessenger : public PresetMessenger
{
public:
	// Records the key of every message and reports success, so the bar never sees a failed send.
	bool send (const TessaroMessage::Message& message) override
	{
		keys.emplace_back (TessaroMessage::keyOf (message.kind));
		return true;
	}
	// Counts how many recorded messages carry the given key; zero when none was sent.
	int count (const std::string& key) const
	{
		int n = 0;
		for (const auto& k : keys)
			n += k == key;
		return n;
	}
	std::vector<std::string> keys;
};

// A host with no plug-in behind it: parameters read as 0, every edit is accepted, resizing is
// refused and there is no run loop. Preset messages go to the recorder so the test can count
// loads.
class StandInHost : public EditorHost
{
public:
	double getParameter (int32_t) const override { return 0.; }
	void beginEdit (int32_t) override {}
	bool performEdit (int32_t, double) override { return true; }
	void endEdit (int32_t) override {}
	double getHiddenParameter (int32_t) const override { return 0.; }
	bool setHiddenParameter (int32_t, double) override { return true; }
	std::string getHostName () const override { return {}; }
	PresetMessenger& messenger () override { return recorder; }
	bool requestResize (int32_t, int32_t) override { return false; }
	VSTGUI::X11::IRunLoop* runLoop () const override { return nullptr; }
	std::string factoryPresetsFolder () const override { return getResourceBasePath () + "/Presets"; }
	bool writeEditorSettings (double, const std::string&) override { return true; }

	RecordingMessenger recorder;
};

// The path of the entry that carries the tick anywhere in the menu tree, or empty.
std::string tickedPath (COptionMenu* menu)
{
	// Walks the menu depth first, so a tick found in a submenu is returned before any later entry
	// at this level is looked at.
	for (int32_t i = 0; i < menu->getNbEntries (); ++i)
	{
		CMenuItem* item = menu->getEntry (i);
		if (auto* submenu = item->getSubmenu ())
		{
			if (std::string path = tickedPath (submenu); !path.empty ())
				return path;
		}
		else if (auto* preset = dynamic_cast<MyMenuItem*> (item);
		         preset && (menu->getStyle () & COptionMenu::kCheckStyle) && menu->getCurrentIndex (true) == i)
			return preset->extra;
	}
	return {};
}

// Collects the container's children that are of type T, in the order forEachChild visits them.
template <typename T>
std::vector<T*> childrenOf (CViewContainer* container)
{
	std::vector<T*> found;
	container->forEachChild ([&] (CView* child) {
		if (auto* view = dynamic_cast<T*> (child))
			found.push_back (view);
	});
	return found;
}

TEST (PresetBarAlone, ArrowsLoadThroughTheMessengerAndThePlugInsIndexMovesTheTick)
{
	tessaro::editortest::TemporaryHome home;
	// ::mkdir does not create missing parents, so the folder chain below is built one level at a
	// time.
	const std::string folder = presetsFolder ();
	::mkdir ((home.path + "/.corvane").c_str (), 0775);
	::mkdir ((home.path + "/.corvane/Tessaro").c_str (), 0775);
	::mkdir (folder.c_str (), 0775);
	// All three presets carry the same all-zero values and differ only in their names.
	std::array<float, kNumParameters> values {};
	for (const char* name : {"a", "b", "c"})
		ASSERT_TRUE (writeVST3PresetFile (folder + "/" + name + ".vstpreset", buildEngineChunk (values, name)));

	StandInHost host;
	PresetBar bar (host);
	// Created with new and given to build; the forget call at the end releases it once the bar has
	// been closed.
	auto* topBar = new CViewContainer (CRect (0, 0, 720, 90));
	bar.build (nullptr, topBar, nullptr);
	const auto arrows = childrenOf<ArrowButton> (topBar);
	const auto menus = childrenOf<COptionMenu> (topBar);
	ASSERT_EQ (arrows.size (), 3u) << "previous, next and the menu's arrow";
	ASSERT_EQ (menus.size (), 1u);
	COptionMenu* menu = menus.front ();
	EXPECT_EQ (menu->getListener (), &bar) << "the bar listens to its own menu";
	EXPECT_EQ (tickedPath (menu), "") << "no current preset yet";

	// Press and release happen at the same point, so each pair counts as one click.
	CPoint where (0, 0);
	struct Step
	{
		ArrowButton* arrow;
		const char* ticked;
	};
	ArrowButton* previous = arrows[0];
	ArrowButton* next = arrows[1];
	// Before any load nothing is current, so the first "next" gives a. Next after c wraps to a,
	// and previous from a wraps to c, then goes back to b.
	const Step steps[] = {{next, "a"}, {next, "b"}, {next, "c"}, {next, "a"}, {previous, "c"}, {previous, "b"}};
	int loads = 0;
	for (const auto& step : steps)
	{
		SCOPED_TRACE (step.ticked);
		step.arrow->onMouseDown (where, CButtonState (kLButton));
		step.arrow->onMouseUp (where, CButtonState (kLButton));
		// Each click must send exactly one load message, so the count rises by one per step.
		EXPECT_EQ (host.recorder.count (TessaroMessage::kLoadPresetChunk), ++loads);
		EXPECT_EQ (tickedPath (menu), folder + "/" + step.ticked + ".vstpreset");
	}

	// Index 1 is the second of a, b, c. Setting it only moves the tick and sends nothing.
	bar.setCurrentPresetIndex (1);
	EXPECT_EQ (tickedPath (menu), folder + "/b.vstpreset") << "the plug-in's index ticks its entry";
	EXPECT_EQ (host.recorder.count (TessaroMessage::kLoadPresetChunk), loads) << "without loading it";

	// Returns true only when the name changes, so a second call with the same name returns false.
	EXPECT_TRUE (bar.updatePresetName ("Warm Pad"));
	EXPECT_FALSE (bar.updatePresetName ("Warm Pad"));
	EXPECT_EQ (bar.getDisplay ()->getText (), "Warm Pad");

	// Closing drops the display. Later name updates are still stored and can be read back.
	bar.close ();
	EXPECT_EQ (bar.getDisplay (), nullptr);
	EXPECT_TRUE (bar.updatePresetName ("Dry")) << "the name is kept while the window is closed";
	EXPECT_EQ (bar.getPresetName (), "Dry");
	topBar->forget ();
}

} // namespace
