// The editor in LV2 hosts: the bundle's UI binary loaded through its descriptor, as hosts
// do, embedded in a host window and wired to a running instance of the bundle's plug-in
// through lilv; and Debian's jalv opening both.

#include "editor_fixture.h"

#include "../lv2/lv2_host.h"
#include "engine/engine_state.h"
#include "lv2/lv2_ports.h"
#include "presets/preset_file.h"
#include "presets/preset_library.h"

#include <lv2/atom/util.h>
#include <lv2/ui/ui.h>
#include <xkbcommon/xkbcommon-keysyms.h>

#include <dlfcn.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <set>
#include <thread>

namespace tessaro::editortest {
namespace {

// 178 is the master volume, as in the editor's other tests; 1 is the first slot's effect selector.
constexpr int32_t kMasterVolId = 178;
constexpr int32_t kFx1Id = 1;

// The UI's descriptor and bundle, found through lilv and loaded once for the process, as a
// host keeps the binaries it loaded.
struct UiBinary
{
	// Stays null unless an X11 UI whose URI the binary's descriptor list also names is found;
	// SetUp fails on null.
	const LV2UI_Descriptor* descriptor {nullptr};
	std::string bundlePath;
	std::string uri;
};

const UiBinary& uiBinary ()
{
	// A function-local static, so the lookup and dlopen run once per process; with no plug-in
	// found the empty result, descriptor null, is kept.
	static const UiBinary binary = [] {
		UiBinary found;
		const LilvPlugin* plugin = Lv2Test::tessaroPlugin ();
		if (!plugin)
			return found;
		LilvUIs* uis = lilv_plugin_get_uis (plugin);
		LILV_FOREACH (uis, i, uis)
		{
			const LilvUI* ui = lilv_uis_get (uis, i);
			LilvNode* x11 = lilv_new_uri (Lv2Test::world (), LV2_UI__X11UI);
			const bool isX11 = lilv_ui_is_a (ui, x11);
			lilv_node_free (x11);
			if (!isX11)
				continue;
			// Both paths are newly allocated by lilv and freed below with lilv_free; either may be
			// null, which the next lines allow for.
			char* binaryPath = lilv_file_uri_parse (lilv_node_as_uri (lilv_ui_get_binary_uri (ui)), nullptr);
			char* bundle = lilv_file_uri_parse (lilv_node_as_uri (lilv_ui_get_bundle_uri (ui)), nullptr);
			found.uri = lilv_node_as_uri (lilv_ui_get_uri (ui));
			found.bundlePath = bundle ? bundle : "";
			// The library is never closed. Descriptors are asked from index 0 until the entry
			// returns null; if several UIs match, the last one seen wins.
			if (void* library = binaryPath ? dlopen (binaryPath, RTLD_NOW | RTLD_LOCAL) : nullptr)
				if (auto entry = reinterpret_cast<LV2UI_DescriptorFunction> (dlsym (library, "lv2ui_descriptor")))
					for (uint32_t k = 0; const LV2UI_Descriptor* d = entry (k); ++k)
						if (found.uri == d->URI)
							found.descriptor = d;
			lilv_free (binaryPath);
			lilv_free (bundle);
		}
		lilv_uis_free (uis);
		return found;
	}();
	return binary;
}

// Empty input gives 0 instead of dividing by zero.
double rms (const std::vector<float>& samples)
{
	double sum = 0.;
	for (float s : samples)
		sum += static_cast<double> (s) * s;
	return samples.empty () ? 0. : std::sqrt (sum / static_cast<double> (samples.size ()));
}

// A host of the LV2 edition: the plug-in runs a block of audio every few milliseconds of the
// editor's time, its notify output goes to the UI, the UI's port writes and messages go to
// the plug-in, and the host window follows the sizes the UI asks for.
class Lv2EditorTest : public EditorTest
{
protected:
	void SetUp () override
	{
		EditorTest::SetUp ();
		if (HasFatalFailure ())
			return;
		ASSERT_NE (uiBinary ().descriptor, nullptr) << "no X11 UI in the bundle";
	}

	void TearDown () override
	{
		// The UI is cleaned up while the plug-in still exists, since writePort and settle
		// dereference plugin.
		closeUi ();
		plugin.reset ();
		EditorTest::TearDown ();
	}

	void startPlugin ()
	{
		// The instance is created once and kept across openings of the UI.
		if (!plugin)
			plugin = std::make_unique<Lv2Test::Instance> ();
		ASSERT_TRUE (plugin->ok ());
	}

	bool openUi ()
	{
		startPlugin ();
		if (!plugin || !plugin->ok ())
			return false;
		auto& map = Lv2Test::urids ();
		eventTransfer = map.map (LV2_ATOM__eventTransfer);
		// Captureless lambdas turn into the C function pointers the LV2 structs need; each gets
		// the fixture back through its handle.
		resize = {this, [] (LV2UI_Feature_Handle h, int w, int ht) {
			          static_cast<Lv2EditorTest*> (h)->uiSizes.emplace_back (w, ht);
			          return 0;
		          }};
		touch = {this, [] (LV2UI_Feature_Handle h, uint32_t port, bool grabbed) {
			         static_cast<Lv2EditorTest*> (h)->touches.emplace_back (port, grabbed);
		         }};
		portMap = {this, [] (LV2UI_Feature_Handle h, const char* symbol) {
			           auto* self = static_cast<Lv2EditorTest*> (h);
			           self->portMapLookups.emplace_back (symbol);
			           const uint32_t index = self->plugin->indexOf (symbol);
			           // Returning LV2UI_INVALID_PORT_INDEX for unmappedSymbol or a symbol the
			           // plug-in lacks makes the UI fall back to the description's number.
			           return symbol == self->unmappedSymbol || index == UINT32_MAX ? LV2UI_INVALID_PORT_INDEX
			                                                                        : self->hostPort (index);
		           }};
		// The idle interface is announced with null data; the port map is offered only when
		// portShift is nonzero.
		featureList = {{LV2_URID__map, map.mapFeature ()},
		               {LV2_URID__unmap, map.unmapFeature ()},
		               {LV2_UI__parent, host->handle ()},
		               {LV2_UI__resize, &resize},
		               {LV2_UI__touch, &touch},
		               {LV2_UI__idleInterface, nullptr}};
		if (portShift != 0)
			featureList.push_back ({LV2_UI__portMap, &portMap});
		std::vector<const LV2_Feature*> features;
		for (const auto& f : featureList)
			features.push_back (&f);
		// LV2 feature arrays end with a null pointer.
		features.push_back (nullptr);
		const auto* d = uiBinary ().descriptor;
		// Sizes asked for by earlier openings count as handled, so settle replays only this
		// opening's requests.
		handledUiSizes = uiSizes.size ();
		widget = nullptr;
		ui = d->instantiate (d, TessaroLv2::kUri, uiBinary ().bundlePath.c_str (), &Lv2EditorTest::writePort, this,
		                     &widget, features.data ());
		if (!ui)
			return false;
		// May be null; settle calls idle only when it is set.
		idleInterface = static_cast<const LV2UI_Idle_Interface*> (d->extension_data (LV2_UI__idleInterface));
		// Hosts tell a new UI every control port's value.
		for (const auto& symbol : plugin->controlSymbols ())
		{
			const uint32_t index = plugin->indexOf (symbol);
			const float value = plugin->controlAt (index);
			// Values go in float format 0, under the number this host uses for the port.
			d->port_event (ui, hostPort (index), sizeof (float), 0, &value);
		}
		settle ();
		return true;
	}

	void closeUi ()
	{
		if (!ui)
			return;
		uiBinary ().descriptor->cleanup (ui);
		ui = nullptr;
		idleInterface = nullptr;
		// 10 ms of the loop let the UI's window teardown go through before the next step.
		if (loop)
			loop->runFor (10);
	}

	// A host's own change of a port (automation, a generic control), told to the UI.
	void setPortFromHost (int32_t id, float value)
	{
		// Control ports follow the fixed ports, in the order of TessaroLv2::controlPorts ().
		const uint32_t index = TessaroLv2::kNumFixedPorts + static_cast<uint32_t> (portIndexOf (id));
		plugin->setControlAt (index, value);
		uiBinary ().descriptor->port_event (ui, hostPort (index), sizeof (float), 0, &value);
	}

	// A host change of each port, told to the UI, redraws where the editor shows it.
	struct ShownPort
	{
		int32_t id;
		float value;
		int x, y, w, h; // where the editor shows it
	};
	void expectHostChangesShow (const std::vector<ShownPort>& ports, const std::string& shotName)
	{
		for (const auto& c : ports)
		{
			SCOPED_TRACE (c.id);
			const Image before = screenshot (shotName + "_before");
			setPortFromHost (c.id, c.value);
			const Image after = screenshot (shotName + "_after");
			// A tolerance of 24 per channel, and more than 2% of the region's pixels must change.
			EXPECT_GT (
			    compareImages (before.crop (c.x, c.y, c.w, c.h), after.crop (c.x, c.y, c.w, c.h), 24).fractionDifferent,
			    0.02);
		}
	}

	// The number this host gives a plug-in port: the plug-in's own, or shifted by portShift
	// for the control ports its port map names (all but unmappedSymbol).
	uint32_t hostPort (uint32_t index) const
	{
		const auto& ports = TessaroLv2::controlPorts ();
		// Example with portShift 1000: control port kNumFixedPorts + 5 becomes kNumFixedPorts +
		// 1005, while fixed ports, indices past the control list and the unmapped symbol keep
		// their own number.
		if (portShift == 0 || index < TessaroLv2::kNumFixedPorts || index - TessaroLv2::kNumFixedPorts >= ports.size () ||
		    ports[index - TessaroLv2::kNumFixedPorts].symbol == unmappedSymbol)
			return index;
		return index + portShift;
	}
	uint32_t pluginPort (uint32_t hostIndex) const
	{
		// Reverses hostPort: 1000 + k gives back k; numbers below portShift, as the unmapped
		// port's is, pass through unchanged.
		return portShift != 0 && hostIndex >= portShift ? hostIndex - portShift : hostIndex;
	}

	float portValue (int32_t id) const
	{
		return plugin->controlAt (TessaroLv2::kNumFixedPorts + static_cast<uint32_t> (portIndexOf (id)));
	}

	static int portIndexOf (int32_t id)
	{
		const auto& ports = TessaroLv2::controlPorts ();
		// Linear search by id; -1 when no control port carries it.
		for (size_t i = 0; i < ports.size (); ++i)
			if (ports[i].id == id)
				return static_cast<int> (i);
		return -1;
	}

	// The plug-in's own values, from its saved state.
	EngineState pluginState ()
	{
		// Read from the plug-in's saved state, not from its ports.
		const std::string chunk = plugin->savedChunk ();
		return parseEngineChunk (chunk.data (), chunk.size ());
	}

	void settle (int ms = 80) override
	{
		// Without a plug-in the fixture's own settle is used.
		if (!plugin)
			return EditorTest::settle (ms);
		const int step = 20;
		// Steps of 20 ms: the default 80 ms gives 4 steps, 8 blocks of 512 frames, with the UI
		// idled once per step.
		for (int waited = 0; waited < ms; waited += step)
		{
			host->serveEmbedding ();
			if (ui && idleInterface)
				idleInterface->idle (ui);
			for (int block = 0; block < 2; ++block)
				runBlock ();
			loop->runFor (step);
			// Each size the UI asked for is applied once and in order, so the last one decides the
			// window; resize requests through the plug frame are handled the same way.
			while (handledUiSizes < uiSizes.size ())
			{
				const auto& size = uiSizes[handledUiSizes++];
				currentWidth = size.first;
				currentHeight = size.second;
				host->resize (currentWidth, currentHeight);
			}
			while (handledResizes < plugFrame->resizeRequests.size ())
			{
				const auto& r = plugFrame->resizeRequests[handledResizes++];
				currentWidth = r.getWidth ();
				currentHeight = r.getHeight ();
				host->resize (currentWidth, currentHeight);
			}
		}
		host->sync ();
	}

	void runBlock ()
	{
		// A 220 Hz sine at 48 kHz; phase carries over between blocks so the signal stays
		// continuous. With audioLevel 0 the input is silence.
		constexpr uint32_t frames = 512;
		std::vector<float> left (frames), right (frames);
		// output keeps the left channel of the latest block only, which rms reads.
		output.assign (frames, 0.f);
		std::vector<float> outRight (frames);
		for (uint32_t i = 0; i < frames; ++i)
		{
			left[i] = right[i] = audioLevel * static_cast<float> (std::sin (phase));
			phase += 2. * M_PI * 220. / 48000.;
		}
		plugin->run (left.data (), right.data (), output.data (), outRight.data (), frames);
		// Blocks still run with the UI closed; only the forwarding of notify events needs it.
		if (!ui)
			return;
		// Every atom in the notify sequence goes to the UI's notify port in the eventTransfer
		// format.
		LV2_ATOM_SEQUENCE_FOREACH (plugin->notifyOutput (), event)
		uiBinary ().descriptor->port_event (ui, TessaroLv2::kNotifyOut, lv2_atom_total_size (&event->body), eventTransfer,
		                                    &event->body);
	}

	// Opens the preset menu, its Factory sub-menu and the first category, and clicks the
	// first preset there; returns its file.
	std::string chooseFirstFactoryPreset ()
	{
		// Any failure along the way returns an empty string.
		const auto menu = buildPresetMenu (Lv2Test::lv2Path () + "/Tessaro.lv2/Resources/Presets");
		if (menu.empty () || menu[0].children.empty ())
			return {};
		std::set<uint32_t> known;
		// The first popup not yet hovered, that is the one just opened; otherwise the last.
		auto newestPopup = [&] {
			for (auto id : host->popupWindows ())
				if (!known.count (id))
					return id;
			return host->popupWindows ().back ();
		};
		// Points at row pixels below the popup's top edge, marks the popup as known and waits
		// until the given number of menus is open.
		auto hoverRow = [&] (uint32_t popup, int row, size_t menus) {
			int x, y, w, h;
			if (!host->geometry (popup, x, y, w, h))
				return false;
			known.insert (popup);
			input.moveTo (x + w / 2, y + row);
			return waitForMenus (menus);
		};
		clickAt (389, 49);
		int x, y, w, h;
		// 1 + 2 × 20 + 9 + 10 = 60: past a 1 px border, two 20 px entries and 9 more pixels, 10 px
		// into the next entry; 1 + 10 is the middle of a sub-menu's first entry.
		if (!waitForMenus (1) || !hoverRow (host->popupWindows ().front (), 1 + 2 * 20 + 9 + 10, 2) ||
		    !hoverRow (newestPopup (), 1 + 10, 3) || !host->geometry (newestPopup (), x, y, w, h))
			return {};
		input.click (x + w / 2, y + 1 + 10);
		if (!waitForMenus (0))
			return {};
		// 300 ms are 15 steps, 30 blocks, for the plug-in to take the preset in.
		settle (300);
		return menu[0].children[0].path;
	}

	static void writePort (LV2UI_Controller controller, uint32_t port, uint32_t size, uint32_t format, const void* buffer)
	{
		auto* self = static_cast<Lv2EditorTest*> (controller);
		// Float writes are logged under the host's number, then applied to the plug-in's port;
		// atoms in the eventTransfer format are queued for its next run; other writes are dropped.
		if (format == 0 && size == sizeof (float))
		{
			self->hostPortWrites.push_back (port);
			port = self->pluginPort (port);
			self->plugin->setControlAt (port, *static_cast<const float*> (buffer));
			self->portWrites.insert (port);
		}
		else if (format == self->eventTransfer && size >= sizeof (LV2_Atom))
			self->plugin->queueAtom (static_cast<const LV2_Atom*> (buffer));
	}

	std::unique_ptr<Lv2Test::Instance> plugin;
	LV2UI_Handle ui {nullptr};
	// An X window id, which a later test embeds in the host window.
	LV2UI_Widget widget {nullptr};
	const LV2UI_Idle_Interface* idleInterface {nullptr};
	LV2UI_Resize resize {};
	LV2UI_Touch touch {};
	// A host that numbers the ports its own way offers a port map; 0: no map.
	uint32_t portShift {0};
	std::string unmappedSymbol;
	LV2UI_Port_Map portMap {};
	std::vector<std::string> portMapLookups;
	std::vector<uint32_t> hostPortWrites;
	std::vector<LV2_Feature> featureList;
	LV2_URID eventTransfer {0};
	// Every size the UI asked for through the resize feature, in order; handledUiSizes counts
	// those settle has applied.
	std::vector<std::pair<int, int>> uiSizes;
	size_t handledUiSizes {0};
	std::vector<std::pair<uint32_t, bool>> touches;
	// Plug-in port numbers written by the UI; a set, so repeated writes to one port count once.
	std::set<uint32_t> portWrites;
	// Amplitude of the test sine; 0 means silence.
	float audioLevel {0.f};
	std::vector<float> output;
};

TEST_F (Lv2EditorTest, AKnobDragReachesThePluginPortBracketedByTouch)
{
	ASSERT_TRUE (openUi ());
	const float before = portValue (kMasterVolId);
	// A 40 px drag down from the master volume knob must lower the port by more than 0.05.
	dragFrom (671, 47, 671, 87);
	const float after = portValue (kMasterVolId);
	EXPECT_LT (after, before - 0.05f);
	// 40 ms of blocks let the plug-in take the new value into the state it saves.
	settle (40);
	EXPECT_FLOAT_EQ (static_cast<float> (pluginState ().values[kMasterVolId]), after);
	const uint32_t port = TessaroLv2::kNumFixedPorts + static_cast<uint32_t> (portIndexOf (kMasterVolId));
	// The first touch grabs the port and the last releases it, with the writes in between.
	ASSERT_GE (touches.size (), 2u);
	EXPECT_EQ (touches.front (), std::make_pair (port, true));
	EXPECT_EQ (touches.back (), std::make_pair (port, false));
}

// A host with a port map may number the ports its own way: the UI finds each control port
// through the map and uses the host's number for its writes, its touches and the host's
// changes; a symbol the map does not know keeps the number of the bundle's description.
TEST_F (Lv2EditorTest, AHostsPortMapNumbersTheControlPorts)
{
	portShift = 1000;
	// The first slot's effect selector is left out of the map, so it keeps the description's
	// number.
	unmappedSymbol = TessaroLv2::controlPorts ()[static_cast<size_t> (portIndexOf (kFx1Id))].symbol;
	ASSERT_TRUE (openUi ());
	// A set counts each symbol once, so this checks that every symbol was looked up, not how
	// often.
	std::set<std::string> asked (portMapLookups.begin (), portMapLookups.end ());
	for (const auto& port : TessaroLv2::controlPorts ())
		EXPECT_EQ (asked.count (port.symbol), 1u) << port.symbol;

	const uint32_t volume = TessaroLv2::kNumFixedPorts + static_cast<uint32_t> (portIndexOf (kMasterVolId));
	const float before = portValue (kMasterVolId);
	hostPortWrites.clear ();
	dragFrom (671, 47, 671, 87);
	EXPECT_LT (portValue (kMasterVolId), before - 0.05f) << "the write reached the port the map named";
	ASSERT_FALSE (hostPortWrites.empty ());
	for (uint32_t port : hostPortWrites)
		EXPECT_EQ (port, volume + portShift);
	ASSERT_GE (touches.size (), 2u);
	EXPECT_EQ (touches.front (), std::make_pair (volume + portShift, true));
	EXPECT_EQ (touches.back (), std::make_pair (volume + portShift, false));

	// Both regions must redraw: the volume told under the shifted number, the selector under the
	// description's.
	expectHostChangesShow ({{kMasterVolId, 1.f, 650, 26, 42, 42}, // told under the host's number
	                        {kFx1Id, 1.f, 270, 105, 450, 65}},    // told under the description's number
	                       "lv2_port_map");
}

TEST_F (Lv2EditorTest, HostPortChangesMoveTheControls)
{
	ASSERT_TRUE (openUi ());
	expectHostChangesShow ({{kMasterVolId, 0.2f, 650, 26, 42, 42},
	                        {kFx1Id, 1.f, 270, 105, 450, 65}}, // REVERB's panel in the first row
	                       "lv2_host_change");
}

TEST_F (Lv2EditorTest, AFactoryPresetFromTheMenuSetsEveryPortAndTheSound)
{
	// Sound runs from the start, so dryLevel measures the output before any preset.
	audioLevel = 0.5f;
	ASSERT_TRUE (openUi ());
	settle (100);
	const double dryLevel = rms (output);

	portWrites.clear ();
	const std::string path = chooseFirstFactoryPreset ();
	ASSERT_FALSE (path.empty ());

	VST3PresetContents contents;
	ASSERT_TRUE (readVST3PresetFile (path, contents));
	const EngineState file = parseEngineChunk (contents.componentState.data (), contents.componentState.size ());
	// One distinct write per control port means each port was set through the host.
	EXPECT_EQ (portWrites.size (), TessaroLv2::controlPorts ().size ()) << "every port goes through the host";
	for (const auto& port : TessaroLv2::controlPorts ())
		EXPECT_FLOAT_EQ (portValue (port.id), TessaroLv2::portValue (port, file.values[static_cast<size_t> (port.id)]))
		    << port.symbol;
	const EngineState now = pluginState ();
	EXPECT_EQ (now.nameString (), getBaseName (path));
	for (int id = 0; id < kNumParameters; ++id)
		EXPECT_FLOAT_EQ (static_cast<float> (now.values[id]), static_cast<float> (file.values[id])) << "id " << id;
	// The output level must move by more than 1% of the dry level.
	EXPECT_GT (std::abs (rms (output) - dryLevel), 0.01 * dryLevel) << "the preset is heard";
	// The preset bar shows the preset's name, as the plug-in reports it.
	const Image named = screenshot ("lv2_factory_preset");
	// Reopening must show the same name in the preset bar, read back from the plug-in.
	closeUi ();
	ASSERT_TRUE (openUi ());
	const Image reopened = screenshot ("lv2_factory_preset_reopened");
	EXPECT_LT (compareImages (named.crop (200, 27, 200, 35), reopened.crop (200, 27, 200, 35), 8).fractionDifferent, 0.001);
}

// A renamed factory preset is saved as the user's own, from the chunk the plug-in sends when
// asked for it on its next cycle.
TEST_F (Lv2EditorTest, RenamingAFactoryPresetSavesTheUsersCopyFromThePluginsChunk)
{
	ASSERT_TRUE (openUi ());
	host->embed (static_cast<uint32_t> (reinterpret_cast<uintptr_t> (widget)));
	ASSERT_FALSE (chooseFirstFactoryPreset ().empty ());
	// Double-clicking the bar edits the name; Return commits "Bright".
	doubleClickAt (290, 50);
	input.typeText ("Bright");
	settle (40);
	input.tapKey (XKB_KEY_Return);
	settle (300);
	EXPECT_EQ (pluginState ().nameString (), "Bright");
	VST3PresetContents contents;
	ASSERT_TRUE (readVST3PresetFile (home->path + "/.corvane/Tessaro/Presets/Bright.vstpreset", contents));
	// The saved file holds exactly the chunk the plug-in reports.
	EXPECT_EQ (contents.componentState, plugin->savedChunk ());
}

TEST_F (Lv2EditorTest, ScopeAndMetersMoveWhileAudioRuns)
{
	ASSERT_TRUE (openUi ());
	// 300 ms of silence first, then 600 ms at level 0.7, before the regions are compared.
	settle (300);
	const Image quiet = screenshot ("lv2_status_quiet");
	audioLevel = 0.7f;
	settle (600);
	const Image playing = screenshot ("lv2_status_playing");
	const struct
	{
		const char* what;
		int x, y, w, h;
	} regions[] = {{"scope", 422, 32, 196, 36}, {"meters", 420, 13, 200, 13}};
	for (const auto& r : regions)
		EXPECT_GT (compareImages (quiet.crop (r.x, r.y, r.w, r.h), playing.crop (r.x, r.y, r.w, r.h), 24).fractionDifferent,
		           0.02)
		    << r.what;
}

TEST_F (Lv2EditorTest, OpensAtTheSizeSharedWithVst3OrKeptInTheSession)
{
	struct Case
	{
		const char* what;
		double settingsSize; // < 0: no settings file
		double sessionSize;  // < 0: a fresh instance
		int width, height;
	};
	// Stored size 1.0 opens at double the base, 1520 × 940; a size kept in the session wins over
	// the file's 0.2; with neither, the base 760 × 470.
	const Case cases[] = {
	    {"settings file", 1.0, -1., 1520, 940},
	    {"session over settings", 0.2, 1.0, 1520, 940},
	    {"fresh", -1., -1., 760, 470},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE (c.what);
		closeUi ();
		plugin.reset ();
		// A new home for each case, so no settings file is left from the one before.
		home.reset ();
		home = std::make_unique<TemporaryHome> ();
		if (c.settingsSize >= 0.)
			writeSettingsSize (c.settingsSize);
		startPlugin ();
		if (c.sessionSize >= 0.)
		{
			// The hidden property is a vector body header followed by one double, the session
			// size.
			std::string hidden (sizeof (LV2_Atom_Vector_Body) + sizeof (double), '\0');
			auto* body = reinterpret_cast<LV2_Atom_Vector_Body*> (hidden.data ());
			body->child_size = sizeof (double);
			body->child_type = Lv2Test::urids ().map (LV2_ATOM__Double);
			std::memcpy (hidden.data () + sizeof (LV2_Atom_Vector_Body), &c.sessionSize, sizeof (double));
			const std::string prefix = TessaroLv2::kUriPrefix;
			// The plug-in's own chunk is restored with it, so only the size changes.
			ASSERT_EQ (Lv2Test::restoreProperties (*plugin, {{prefix + "chunk", LV2_ATOM__Chunk, plugin->savedChunk ()},
			                                                 {prefix + "hidden", LV2_ATOM__Vector, hidden}}),
			           LV2_STATE_SUCCESS);
		}
		uiSizes.clear ();
		ASSERT_TRUE (openUi ());
		settle (100);
		ASSERT_FALSE (uiSizes.empty ());
		EXPECT_EQ (uiSizes.back (), std::make_pair (c.width, c.height));
		const auto children = host->children ();
		ASSERT_EQ (children.size (), 1u);
		int x, y, w, h;
		ASSERT_TRUE (host->geometry (children[0], x, y, w, h));
		EXPECT_EQ (w, c.width);
		// The height may differ by 1 px.
		EXPECT_NEAR (h, c.height, 1);
	}
}

TEST_F (Lv2EditorTest, LooksAsTheVst3EditorDoes)
{
	for (const double size : {0.2, 1.0})
	{
		SCOPED_TRACE (size);
		writeSettingsSize (size);
		instance.reset ();
		ASSERT_TRUE (openEditor ());
		settle (200);
		const Image vst3 = screenshot (size < 0.5 ? "vst3_editor_100" : "vst3_editor_200");
		closeEditor ();
		settle (40);
		ASSERT_TRUE (openUi ());
		settle (200);
		const Image lv2 = screenshot (size < 0.5 ? "lv2_editor_100" : "lv2_editor_200");
		closeUi ();
		// Same size, and fewer than 0.1% of pixels differ by more than 8.
		const ImageDiff diff = compareImages (vst3, lv2, 8);
		EXPECT_TRUE (diff.sameSize);
		EXPECT_LT (diff.fractionDifferent, 0.001);
	}
}

TEST_F (Lv2EditorTest, FiftyOpeningsLeaveNoWindowsOrDescriptors)
{
	// One opening and closing before counting, so descriptors the first opening leaves open are
	// part of the baseline.
	ASSERT_TRUE (openUi ());
	closeUi ();
	settle (40);
	const size_t descriptors = openDescriptors ();
	for (int opening = 0; opening < 50; ++opening)
	{
		SCOPED_TRACE (opening);
		ASSERT_TRUE (openUi ());
		EXPECT_EQ (host->children ().size (), 1u);
		closeUi ();
		settle (20);
		EXPECT_TRUE (host->children ().empty ());
	}
	EXPECT_EQ (openDescriptors (), descriptors);
}

// A child process with its own environment, stopped by its id when the test ends.
class Child
{
public:
	Child (const std::vector<std::string>& args, const std::vector<std::string>& environment, const std::string& log)
	{
		// On fork failure pid stays -1, so running () is false and the destructor does nothing.
		pid = fork ();
		if (pid != 0)
			return;
		// After fork the child has its own copy of the strings, which stay valid until execvp
		// replaces the process.
		for (const auto& e : environment)
			putenv (const_cast<char*> (e.c_str ()));
		// stderr goes to the same log as stdout.
		if (FILE* out = std::freopen (log.c_str (), "w", stdout))
			dup2 (fileno (out), 2);
		std::vector<char*> argv;
		for (const auto& a : args)
			argv.push_back (const_cast<char*> (a.c_str ()));
		argv.push_back (nullptr);
		execvp (argv[0], argv.data ());
		// Reached only if execvp fails; 127 is the usual code for a command that could not run.
		_exit (127);
	}
	~Child ()
	{
		if (pid <= 0)
			return;
		// SIGTERM first, up to 100 polls of 20 ms, about 2 s, then SIGKILL and a blocking wait.
		kill (pid, SIGTERM);
		for (int i = 0; i < 100 && waitpid (pid, nullptr, WNOHANG) == 0; ++i)
			std::this_thread::sleep_for (std::chrono::milliseconds (20));
		if (waitpid (pid, nullptr, WNOHANG) == 0)
		{
			kill (pid, SIGKILL);
			waitpid (pid, nullptr, 0);
		}
	}
	// waitpid with WNOHANG returns 0 while the child lives; once it has exited this reaps it.
	bool running () const { return pid > 0 && waitpid (pid, nullptr, WNOHANG) == 0; }

private:
	pid_t pid {-1};
};

std::string commandOutput (const std::string& command)
{
	std::string out;
	// Empty output when the command cannot be started.
	if (FILE* pipe = popen (command.c_str (), "r"))
	{
		char buffer[256];
		while (std::fgets (buffer, sizeof buffer, pipe))
			out += buffer;
		pclose (pipe);
	}
	return out;
}

TEST (Jalv, OpensThePluginWithItsEditorEmbedded)
{
	if (!Lv2Test::sanitizerEnvironment ().empty ())
		GTEST_SKIP () << "jalv does not start with the sanitizer runtimes preloaded (not even for --help); the plain "
		                 "build runs this test";
	ASSERT_TRUE (sharedXvfb ().isRunning ());
	TemporaryHome home;
	// The server name includes the test process's id, so concurrent runs do not share a JACK
	// server.
	const std::string server = "tessaro-test-" + std::to_string (getpid ());
	const std::vector<std::string> environment = {"JACK_DEFAULT_SERVER=" + server, "JACK_NO_AUDIO_RESERVATION=1",
	                                              "LV2_PATH=" + Lv2Test::lv2Path () + ":/usr/lib/lv2",
	                                              "HOME=" + home.path, "DISPLAY=" + sharedXvfb ().display ()};
	// A dummy backend at 48 kHz with 512-frame periods and no realtime; 1.5 s are given for it to
	// start.
	Child jack ({"jackd", "--no-realtime", "-d", "dummy", "-r", "48000", "-p", "512"}, environment,
	            home.path + "/jackd.log");
	std::this_thread::sleep_for (std::chrono::milliseconds (1500));
	ASSERT_TRUE (jack.running ()) << "jackd did not start";
	Child jalv ({"jalv.gtk3", TessaroLv2::kUri}, environment, home.path + "/jalv.log");

	// The host's window carries the plug-in's name; the editor sits inside it.
	uint32_t window = 0;
	// Polls every 250 ms for up to 15 s; strtoul reads the first window id found, 0 when none is.
	for (int waited = 0; waited < 15000 && !window; waited += 250)
	{
		std::this_thread::sleep_for (std::chrono::milliseconds (250));
		const std::string found = commandOutput ("DISPLAY=" + sharedXvfb ().display () +
		                                         " xdotool search --onlyvisible --name '^Tessaro$' 2>/dev/null");
		window = static_cast<uint32_t> (std::strtoul (found.c_str (), nullptr, 10));
	}
	ASSERT_NE (window, 0u) << "jalv showed no window";
	std::this_thread::sleep_for (std::chrono::milliseconds (1500));
	ASSERT_TRUE (jalv.running ());

	// A window of our own to read the screen through, out of the way of the one it reads.
	HostWindow probe (1, 1, 1910, 1190);
	const Image shot = probe.capture (window);
	ASSERT_FALSE (shot.empty ());
	shot.savePng (outputFolder () + "/jalv_editor.png");
	// The editor's dark background and its slot rows fill most of the window.
	size_t background = 0, rows = 0;
	for (uint32_t p : shot.pixels)
	{
		// Exact colours: slot rows must cover over an eighth of the shot and the background over a
		// fiftieth.
		background += red (p) == 25 && green (p) == 25 && blue (p) == 25;
		rows += red (p) == 70 && green (p) == 80 && blue (p) == 90;
	}
	EXPECT_GT (shot.width, 700);
	EXPECT_GT (rows, shot.pixels.size () / 8);
	EXPECT_GT (background, shot.pixels.size () / 50);
}

} // namespace
} // namespace tessaro::editortest
