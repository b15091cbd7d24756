/*
 * Implements the fixture that drives the real plug-in bundle: it loads the module once, creates a
 * prepared instance, and attaches the controller's editor view to an X11 host window. Input
 * helpers map editor coordinates to root coordinates through the current zoom, and settle serves
 * the embedding and run loop and applies every resize the view requests, which keeps currentWidth,
 * and so zoom, in step. TearDown undoes SetUp in reverse: the view is closed while the window and
 * loop still exist, the instance is stopped and destroyed, and HOME is restored last. Further
 * helpers feed automation, forwarded edits and audio to the processor and read back controller and
 * processor values.
 */
#include "editor_fixture.h"

#include "pluginterfaces/vst/ivsteditcontroller.h"

#include <xkbcommon/xkbcommon-keysyms.h>

namespace tessaro::editortest {

using namespace Steinberg;

// Loaded once and kept until the process ends, as a host keeps its plug-ins: unloading at exit
// would only turn the module's process-lifetime objects into leak reports.
TessaroHost::PluginModule& bundle ()
{
	// Initialised once, on first use; a failed load is reported as a test failure and stored as
	// null.
	static TessaroHost::PluginModule* module = [] {
		std::string error;
		auto loaded = TessaroHost::PluginModule::load (TessaroHost::defaultBundlePath (), error);
		if (!loaded)
			ADD_FAILURE () << error;
		// Released on purpose so that it is never freed.
		return loaded.release ();
	}();
	// Every call after a failed load throws, so each later test fails instead of using a null
	// module.
	if (!module)
		throw std::runtime_error ("bundle not loaded");
	return *module;
}

void EditorTest::SetUp ()
{
	home = std::make_unique<TemporaryHome> ();
	ASSERT_FALSE (home->path.empty ());
	ASSERT_TRUE (sharedXvfb ().isRunning ()) << "Xvfb could not be started";
	ASSERT_TRUE (input.isValid ());
	loop = VSTGUI::owned (new TestRunLoop ());
	plugFrame = std::make_unique<TestPlugFrame> (*loop);
	host = std::make_unique<HostWindow> (kBaseWidth, kBaseHeight);
	ASSERT_TRUE (host->isValid ());
}

void EditorTest::TearDown ()
{
	// The view must go before the host window and loop it is embedded in and served by.
	closeEditor ();
	host.reset ();
	plugFrame.reset ();
	loop = nullptr;
	if (instance)
	{
		// Stopped before it is destroyed, following the order of the prepare steps in reverse.
		instance->stop ();
		instance->destroy ();
		instance.reset ();
	}
	home.reset ();
}

bool EditorTest::openEditor ()
{
	if (!instance)
		createInstance ();
	if (!instance || !instance->controller ())
		return false;
	view = instance->controller ()->createView (Vst::ViewType::kEditor);
	if (!view)
		return false;
	// Resize requests left over from an earlier view are skipped, so only this view's requests
	// move the window.
	handledResizes = plugFrame->resizeRequests.size ();
	// The frame is set before attaching, so resizes requested during attach reach plugFrame.
	view->setFrame (plugFrame.get ());
	if (view->attached (host->handle (), kPlatformTypeX11EmbedWindowID) != kResultOk)
		return false;
	settle ();
	return true;
}

void EditorTest::closeEditor ()
{
	if (!view)
		return;
	// Teardown goes removed, then the frame is cleared, then release, the reverse of opening.
	view->removed ();
	view->setFrame (nullptr);
	view->release ();
	view = nullptr;
	if (loop)
		loop->runFor (10);
}

void EditorTest::settle (int ms)
{
	// Runs in 20 ms steps, so 30 ms becomes two steps (40 ms); every call ends with a sync.
	const int step = 20;
	for (int waited = 0; waited < ms; waited += step)
	{
		host->serveEmbedding ();
		loop->runFor (step);
		// Resizes are applied in request order, and the last one sets the size that zoom() derives
		// from.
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

void EditorTest::rootPoint (double x, double y, int& rx, int& ry) const
{
	const double z = zoom ();
	// At width 1140 the zoom is 1.5, so editor point (100, 20) maps to window pixel (150, 30).
	host->toRoot (static_cast<int> (std::lround (x * z)), static_cast<int> (std::lround (y * z)), rx, ry);
}

void EditorTest::clickAt (double x, double y, int button)
{
	int rx, ry;
	rootPoint (x, y, rx, ry);
	input.click (rx, ry, button);
	settle (60);
}

void EditorTest::doubleClickAt (double x, double y)
{
	int rx, ry;
	rootPoint (x, y, rx, ry);
	input.doubleClick (rx, ry);
	settle (60);
}

void EditorTest::dragFrom (double x, double y, double toX, double toY, int steps, uint32_t modifierKeysym)
{
	int rx, ry, tx, ty;
	rootPoint (x, y, rx, ry);
	rootPoint (toX, toY, tx, ty);
	// The modifier is held for the whole drag and released only after the button is.
	if (modifierKeysym)
		input.keyDown (modifierKeysym);
	input.moveTo (rx, ry);
	settle (30);
	input.press (1);
	settle (30);
	for (int i = 1; i <= steps; ++i)
	{
		// Integer interpolation; the last step lands exactly on the target.
		input.moveTo (rx + (tx - rx) * i / steps, ry + (ty - ry) * i / steps);
		settle (20);
	}
	input.release (1);
	if (modifierKeysym)
		input.keyUp (modifierKeysym);
	settle (60);
}

void EditorTest::pressAndMove (double x, double y, double dx, double dy, int steps)
{
	// The pointer position is stored so that later moveBy calls continue from where the pointer
	// is.
	rootPoint (x, y, pointerX, pointerY);
	input.moveTo (pointerX, pointerY);
	settle (30);
	input.press (1);
	settle (30);
	moveBy (dx, dy, steps);
}

void EditorTest::moveBy (double dx, double dy, int steps)
{
	const double z = zoom ();
	// Offsets are scaled by the zoom but measured from the stored pixel position, so rounding does
	// not accumulate across calls.
	const int startX = pointerX, startY = pointerY;
	const int endX = startX + static_cast<int> (std::lround (dx * z));
	const int endY = startY + static_cast<int> (std::lround (dy * z));
	for (int i = 1; i <= steps; ++i)
	{
		pointerX = startX + (endX - startX) * i / steps;
		pointerY = startY + (endY - startY) * i / steps;
		input.moveTo (pointerX, pointerY);
		settle (20);
	}
}

void EditorTest::releaseButton ()
{
	input.release (1);
	settle (60);
}

bool EditorTest::waitForMenus (size_t count, int timeoutMs)
{
	// Compares for an exact count, so a count of 0 waits for menus to close.
	for (int waited = 0; waited < timeoutMs; waited += 20)
	{
		host->sync ();
		if (host->popupWindows ().size () == count)
			return true;
		settle (20);
	}
	return false;
}

void EditorTest::chooseMenuEntry (int index)
{
	const auto popups = host->popupWindows ();
	if (popups.empty ())
		return;
	int mx, my, mw, mh;
	if (!host->geometry (popups[0], mx, my, mw, mh))
		return;
	const double z = zoom ();
	// At zoom 1.5 entries are 30 px and the border is 2 px, so entry 2 is clicked 2 + 75 = 77 px
	// below the menu's top.
	const double itemHeight = std::round (20. * z);
	const double border = std::max (1., std::round (z));
	input.click (mx + mw / 2, my + static_cast<int> (border + itemHeight * (index + 0.5)));
	settle (60);
}

Image EditorTest::screenshot (const std::string& name)
{
	settle (100);
	Image image = host->capture ();
	image.savePng (outputFolder () + "/" + name + ".png");
	return image;
}

uint32_t EditorTest::pixelAt (const Image& image, double x, double y) const
{
	const double z = zoom ();
	// Truncated, not rounded, unlike rootPoint.
	return image.at (static_cast<int> (x * z), static_cast<int> (y * z));
}

void EditorTest::automate (int32_t id, double value)
{
	instance->queueParameter (id, value);
	instance->flushParameters ();
	settle (40);
}

void EditorTest::forwardEdits ()
{
	auto& edits = instance->handler ().edits;
	// Edits are queued in report order and flushed in one go; clearing them prevents a second call
	// from sending them again.
	for (const auto& edit : edits)
		instance->queueParameter (edit.id, edit.value);
	edits.clear ();
	instance->flushParameters ();
}

double EditorTest::controllerValue (int32_t id) const
{
	return instance->controller ()->getParamNormalized (id);
}

double EditorTest::processorValue (int32_t id)
{
	std::vector<uint8_t> bytes;
	if (!instance->getProcessorState (bytes))
		return -1.;
	// Read as an 8-byte header followed by one double per id, so id 3 is at offset 32; -1 is
	// returned when the state cannot be read or is too short.
	const size_t offset = 8 + 8 * static_cast<size_t> (id);
	if (bytes.size () < offset + 8)
		return -1.;
	double v;
	std::memcpy (&v, bytes.data () + offset, sizeof v);
	return v;
}

void EditorTest::runAudio (int blocks, float level, int frames)
{
	std::vector<float> left (frames), right (frames), outLeft (frames), outRight (frames);
	float* in[] = {left.data (), right.data ()};
	float* out[] = {outLeft.data (), outRight.data ()};
	for (int b = 0; b < blocks; ++b)
	{
		for (int i = 0; i < frames; ++i)
		{
			left[i] = right[i] = level * static_cast<float> (std::sin (phase));
			// A 220 Hz sine at an assumed 48 kHz rate. The phase is a member, so the wave
			// continues across blocks and calls, and both channels carry the same signal.
			phase += 2. * M_PI * 220. / 48000.;
		}
		instance->processBlock (in, out, frames);
	}
}

void EditorTest::writeSettingsSize (double normalized)
{
	const std::string folder = home->path + "/.corvane/Tessaro";
	// Opened with "w", so each call replaces the whole file.
	[[maybe_unused]] int ignored = std::system (("mkdir -p '" + folder + "'").c_str ());
	FILE* file = std::fopen ((folder + "/TessaroFX.conf").c_str (), "w");
	ASSERT_NE (file, nullptr);
	std::fprintf (file, "[Plugin]\nResize=%f\n", normalized);
	std::fclose (file);
}

void EditorTest::createInstance (bool syncController)
{
	instance = std::make_unique<TessaroHost::PluginInstance> (bundle (), hostApp);
	std::string error;
	// On failure the assertion returns early and leaves an unusable instance, which openEditor
	// then refuses through its controller check.
	ASSERT_TRUE (instance->create (error, true, syncController)) << error;
	ASSERT_TRUE (instance->prepare ({}, error)) << error;
}

} // namespace tessaro::editortest
