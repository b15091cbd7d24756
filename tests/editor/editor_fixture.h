#pragma once

// The real bundle loaded through the test host, its editor opened in a host window under Xvfb
// and driven through the X test extension.

#include "support/plug_frame_host.h"
#include "support/xtest.h"

#include "tools/host/plugin_host.h"
#include "pluginterfaces/gui/iplugview.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace tessaro::editortest {

using namespace tessaro::xtest;

// A fresh HOME for every test, so settings and presets never touch the real one.
class TemporaryHome
{
public:
	TemporaryHome ()
	{
		if (const char* old = std::getenv ("HOME"))
			previous = old;
		char pattern[] = "/tmp/tessaro-editor-home-XXXXXX";
		const char* made = mkdtemp (pattern);
		path = made ? made : "";
		if (!path.empty ())
			setenv ("HOME", path.c_str (), 1);
	}
	~TemporaryHome ()
	{
		setenv ("HOME", previous.c_str (), 1);
		if (path.rfind ("/tmp/tessaro-editor-home-", 0) == 0)
			[[maybe_unused]] int ignored = std::system (("rm -rf '" + path + "'").c_str ());
	}
	TemporaryHome (const TemporaryHome&) = delete;
	TemporaryHome& operator= (const TemporaryHome&) = delete;

	std::string path;

private:
	std::string previous;
};

TessaroHost::PluginModule& bundle ();

// The editor's base size and the sizes the host is asked for at each step.
constexpr int kBaseWidth = 760;
constexpr int kBaseHeight = 470;

class EditorTest : public ::testing::Test
{
protected:
	void SetUp () override;
	void TearDown () override;

	// Creates the editor and attaches it to a host window; the window follows every resize
	// the editor asks for.
	bool openEditor ();
	void closeEditor ();

	// Serves the run loop (the editor's redraws and idle ticks) for `ms`; a fixture whose
	// editor is served otherwise serves it here too.
	virtual void settle (int ms = 80);
	double zoom () const { return currentWidth / static_cast<double> (kBaseWidth); }
	void rootPoint (double x, double y, int& rx, int& ry) const;
	void clickAt (double x, double y, int button = 1);
	void doubleClickAt (double x, double y);
	// A drag with the left button in editor coordinates, in small steps.
	void dragFrom (double x, double y, double toX, double toY, int steps = 16, uint32_t modifierKeysym = 0);
	Image screenshot (const std::string& name);
	// The window as it is now, without waiting for redraws first.
	Image captureNow () { host->sync (); return host->capture (); }
	// Presses the left button at an editor point and moves by (dx, dy) in steps, holding it.
	void pressAndMove (double x, double y, double dx, double dy, int steps = 8);
	void moveBy (double dx, double dy, int steps = 8);
	void releaseButton ();
	// Waits for the number of open pop-up menus; false on timeout.
	bool waitForMenus (size_t count, int timeoutMs = 2000);
	// Clicks entry `index` of the open menu (entries 20 px high at 100 %, 1 px border).
	void chooseMenuEntry (int index);
	// The pixel at an editor coordinate.
	uint32_t pixelAt (const Image& image, double x, double y) const;

	// Sets a parameter as host automation does: on the controller, then into the processor.
	void automate (int32_t id, double value);
	// Hands every edit the editor reported to the processor, as a host does, and clears them.
	void forwardEdits ();
	double controllerValue (int32_t id) const;
	// The processor's value of a parameter, read from its state chunk.
	double processorValue (int32_t id);
	// Streams blocks of a sine through the processor.
	void runAudio (int blocks, float level = 0.5f, int frames = 512);
	// The editor size kept in the settings file, read when an instance is created.
	void writeSettingsSize (double normalized);
	// Creates and prepares the instance (openEditor does when none exists yet); without
	// `syncController` the controller never receives the processor's state, as in hosts that
	// skip that step.
	void createInstance (bool syncController = true);

	std::unique_ptr<TemporaryHome> home;
	TessaroHost::HostApplication hostApp;
	std::unique_ptr<TessaroHost::PluginInstance> instance;
	VSTGUI::SharedPointer<TestRunLoop> loop;
	std::unique_ptr<TestPlugFrame> plugFrame;
	std::unique_ptr<HostWindow> host;
	Steinberg::IPlugView* view {nullptr};
	// The test extension's connection needs the server running before it is made.
	bool serverRunning {sharedXvfb ().isRunning ()};
	Input input;
	int currentWidth {kBaseWidth};
	int currentHeight {kBaseHeight};
	size_t handledResizes {0};
	double phase {0.};
	int pointerX {0};
	int pointerY {0};
};

} // namespace tessaro::editortest
