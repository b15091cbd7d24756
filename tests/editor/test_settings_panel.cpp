// The settings overlay and the Random action in a real window.

#include "views_fixture.h"

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>

namespace tessaro::editortest {
namespace {

// Parameter ids read through controllerValue and set through automate; the tab parameter holds 0
// for the GRAPHICS page and 1 for the ABOUT page, as the tab tests below check.
constexpr int kSettingsTab = 184;
constexpr int kRandomFx = 179;

// Editor coordinates at 100 %.
constexpr double kBurgerX = 719, kBurgerY = 17;
constexpr double kSizeMenuX = 330, kSizeMenuY = 66;
constexpr double kGraphicsTabX = 30, kAboutTabX = 100, kTabY = 460;
constexpr double kCloseX = 736, kCloseY = 18;
constexpr double kRandomX = 69, kRandomY = 439;

// Pixels brighter than the panel's greys inside an editor rectangle: text drawn there.
int brightPixels (const Image& image, double z, double l, double t, double r, double b)
{
	// Scales the editor rectangle by z into image pixels and truncates each edge: at z 2 the
	// rectangle 300..360 by 54..78 covers pixels 600..720 by 108..156. A pixel counts when both
	// red and green exceed 180, whatever its blue.
	int count = 0;
	for (int y = static_cast<int> (t * z); y < static_cast<int> (b * z); ++y)
		for (int x = static_cast<int> (l * z); x < static_cast<int> (r * z); ++x)
			count += red (image.at (x, y)) > 180 && green (image.at (x, y)) > 180;
	return count;
}

std::string readFile (const std::string& path)
{
	// A missing file yields an empty string, which opened() and the settings check rely on.
	std::ifstream in (path);
	std::stringstream s;
	s << in.rdbuf ();
	return s.str ();
}

using SettingsTest = ViewsTest;

TEST_F (SettingsTest, TheSizeMenuResizesTheWindowAndANewInstanceOpensAtThatSize)
{
	ASSERT_TRUE (openEditor ());
	const auto closed = screenshot ("settings_hidden");
	clickAt (kBurgerX, kBurgerY);
	const auto shown = screenshot ("settings_graphics_100");
	EXPECT_NE (pixelAt (closed, 300, 17), pixelAt (shown, 300, 17)) << "the overlay covers the window";
	EXPECT_GT (brightPixels (shown, 1., 300, 54, 360, 78), 0) << "the size menu shows 100%";

	clickAt (kSizeMenuX, kSizeMenuY);
	ASSERT_TRUE (waitForPopups (1));
	screenshot ("settings_size_menu");
	// The sixth size entry; the request checked below is 1520 by 940, and the screenshot then has
	// that width, so text is looked for at z 2.
	chooseMenuEntry (5);
	settle (200);
	ASSERT_FALSE (plugFrame->resizeRequests.empty ());
	EXPECT_EQ (plugFrame->resizeRequests.back ().getWidth (), 1520);
	EXPECT_EQ (plugFrame->resizeRequests.back ().getHeight (), 940);
	const auto big = screenshot ("settings_graphics_200");
	EXPECT_EQ (big.width, 1520);
	EXPECT_GT (brightPixels (big, 2., 300, 54, 360, 78), 0);

	closeEditor ();
	// The settings file is checked after the editor closes, since the new instance below has to
	// find the size there.
	const std::string settings = readFile (home->path + "/.corvane/Tessaro/TessaroFX.conf");
	EXPECT_NE (settings.find ("Resize=1"), std::string::npos) << settings;

	// A fresh instance has no editor state of its own, so the size it asks for can only come from
	// the stored settings.
	instance->stop ();
	instance->destroy ();
	createInstance ();
	// Cleared so that the requests checked below come only from the new instance's editor opening.
	plugFrame->resizeRequests.clear ();
	ASSERT_TRUE (openEditor ());
	ASSERT_FALSE (plugFrame->resizeRequests.empty ());
	EXPECT_EQ (plugFrame->resizeRequests.back ().getWidth (), 1520);
	EXPECT_EQ (plugFrame->resizeRequests.back ().getHeight (), 940);
	screenshot ("window_200_after_restart");
}

TEST_F (SettingsTest, TheChosenTabIsStoredAndTheOverlayReopensOnIt)
{
	ASSERT_TRUE (openEditor ());
	clickAt (kBurgerX, kBurgerY);
	clickAt (kAboutTabX, kTabY);
	EXPECT_EQ (controllerValue (kSettingsTab), 1.);
	const auto about = screenshot ("settings_about_100");
	// No bright pixels where the size menu sits means that page is not drawn.
	EXPECT_EQ (brightPixels (about, 1., 200, 54, 330, 78), 0) << "the GRAPHICS page is hidden";
	EXPECT_GT (brightPixels (about, 1., 580, 404, 760, 444), 0) << "the version text shows";
	EXPECT_GT (brightPixels (about, 1., 20, 404, 400, 444), 0) << "the licence text shows";

	clickAt (kCloseX, kCloseY);
	const auto hidden = screenshot ("settings_closed");
	// Two successive screenshots agree at the point the overlay covered, so the closed state holds
	// steady.
	EXPECT_EQ (pixelAt (hidden, 300, 17), pixelAt (screenshot ("settings_closed_again"), 300, 17));
	EXPECT_LT (brightPixels (hidden, 1., 580, 404, 760, 444), brightPixels (about, 1., 580, 404, 760, 444));

	closeEditor ();
	// Reopening shows the ABOUT page without a tab click, because the choice lives in the tab
	// parameter, which outlasts the editor.
	ASSERT_TRUE (openEditor ());
	clickAt (kBurgerX, kBurgerY);
	const auto reopened = screenshot ("settings_reopened");
	EXPECT_EQ (brightPixels (reopened, 1., 200, 54, 330, 78), 0);
	EXPECT_GT (brightPixels (reopened, 1., 580, 404, 760, 444), 0);

	clickAt (kGraphicsTabX, kTabY);
	EXPECT_EQ (controllerValue (kSettingsTab), 0.);
	EXPECT_GT (brightPixels (screenshot ("settings_graphics_again"), 1., 200, 54, 330, 78), 0);
}

TEST_F (SettingsTest, AHostChangeOfTheStoredTabMovesTheOpenOverlay)
{
	ASSERT_TRUE (openEditor ());
	clickAt (kBurgerX, kBurgerY);
	// automate plays the host here: the parameter change alone has to switch the visible page.
	automate (kSettingsTab, 1.);
	settle ();
	const auto about = screenshot ("settings_tab_from_host_about");
	EXPECT_EQ (brightPixels (about, 1., 200, 54, 330, 78), 0) << "the GRAPHICS page is hidden";
	EXPECT_GT (brightPixels (about, 1., 580, 404, 760, 444), 0) << "the ABOUT page shows";
	automate (kSettingsTab, 0.);
	settle ();
	const auto graphics = screenshot ("settings_tab_from_host_graphics");
	EXPECT_GT (brightPixels (graphics, 1., 200, 54, 330, 78), 0);
	EXPECT_EQ (brightPixels (graphics, 1., 580, 404, 760, 444), 0);
}

TEST_F (SettingsTest, ControlsThatAreNoParametersSendNoEditGestures)
{
	// Recording starts on a fresh instance before the editor opens, so every recorded event comes
	// from the clicks below.
	createInstance ();
	recordEdits ();
	ASSERT_TRUE (openEditor ());
	clickAt (kBurgerX, kBurgerY);
	clickAt (kSizeMenuX, kSizeMenuY);
	ASSERT_TRUE (waitForPopups (1));
	chooseMenuEntry (2);
	settle (200);
	EXPECT_NEAR (zoom (), 1.25, 1e-9) << "the size was chosen";
	clickAt (kAboutTabX / 1.25 * zoom (), kTabY / 1.25 * zoom ());
	clickAt (kGraphicsTabX, kTabY);
	clickAt (kCloseX, kCloseY);
	// Only the tab choice is a parameter, and each store of it is a gesture of its own.
	std::string kinds;
	for (const auto& e : recorder.events)
	{
		EXPECT_EQ (e.id, kSettingsTab) << "edit of " << e.id;
		kinds += e.kind;
	}
	// Three event kinds per tab click and two tab clicks; the size choice and the close button add
	// none.
	EXPECT_EQ (kinds, "bpebpe") << "the two tab clicks";
}

TEST_F (SettingsTest, TheOpenOverlayTakesTheWheel)
{
	constexpr int kStep3 = 147;
	setSlots ({kGaterIndex, 0, 0, 0});
	automate (kStep3, 0.5);
	ASSERT_TRUE (openEditor ());
	// Two and a half of 32 column widths from the panel's left edge is the middle of the third
	// column, 30 units below its top.
	const double x = kPanelLeft + 2.5 * kPanelWidth / 32., y = kPanelTop + 30.;
	int rx, ry;
	rootPoint (x, y, rx, ry);
	clickAt (kBurgerX, kBurgerY);
	// With the overlay open the wheel must not reach the step beneath it.
	input.wheel (rx, ry, 3);
	settle ();
	EXPECT_EQ (controllerValue (kStep3), 0.5) << "the step under the overlay kept its value";
	clickAt (kCloseX, kCloseY);
	input.wheel (rx, ry, 3);
	settle ();
	EXPECT_GT (controllerValue (kStep3), 0.5) << "without the overlay the wheel reaches the step";
}

// The same four effect indices count as distortions as in the Random action's own test.
bool isDistortion (int effect)
{
	return effect == 3 || effect == 4 || effect == 5 || effect == 8;
}

TEST_F (SettingsTest, RandomChangesNothingWhenOffAndNeverStacksDistortionsOrRepeats)
{
	setSlots ({2, 0, 7, 0});
	automate (kRandomFx, 0.);
	ASSERT_TRUE (openEditor ());
	clickAt (kRandomX, kRandomY);
	// Slot effects are stored as index over 18 in parameters 1 to 4, so slots 2, 0, 7, 0 read
	// 2/18, 0, 7/18, 0.
	const double unchanged[] = {2. / 18., 0., 7. / 18., 0.};
	for (int slot = 0; slot < 4; ++slot)
		EXPECT_DOUBLE_EQ (controllerValue (1 + slot), unchanged[slot]);

	automate (kRandomFx, 1.);
	std::set<std::vector<int>> seen;
	for (int round = 0; round < 25; ++round)
	{
		clickAt (kRandomX, kRandomY);
		std::vector<int> effects;
		int distortions = 0;
		std::set<int> distinct;
		for (int slot = 0; slot < 4; ++slot)
		{
			// Scaling back by 18 and rounding recovers the index; the EXPECT_NEAR confirms the
			// value lay exactly on a step.
			const double v = controllerValue (1 + slot) * 18.;
			const int effect = static_cast<int> (std::lround (v));
			EXPECT_NEAR (v, effect, 1e-9);
			effects.push_back (effect);
			distortions += isDistortion (effect);
			if (effect != 0)
			{
				EXPECT_TRUE (distinct.insert (effect).second) << "effect " << effect << " twice";
			}
		}
		EXPECT_LE (distortions, 1);
		seen.insert (effects);
	}
	// More than 20 distinct results in 25 rounds shows each click draws anew rather than repeating
	// one outcome.
	EXPECT_GT (seen.size (), 20u) << "the draws differ";
	screenshot ("random_result");
}

// A stand-in for the desktop's opener on PATH records what it was asked to open.
class ManualButtonTest : public SettingsTest
{
protected:
	void SetUp () override
	{
		SettingsTest::SetUp ();
		if (const char* path = std::getenv ("PATH"))
			oldPath = path;
		bin = home->path + "/bin";
		record = home->path + "/opened.txt";
		[[maybe_unused]] int ignored = std::system (("mkdir -p '" + bin + "'").c_str ());
		std::ofstream script (bin + "/xdg-open");
		// The stub waits a second, then writes its first argument to a side file and renames it,
		// so opened() never reads a half-written record.
		script << "#!/bin/sh\nsleep 1\nprintf '%s' \"$1\" > '" << record << ".part' && mv '" << record << ".part' '"
		       << record << "'\n";
		script.close ();
		ASSERT_EQ (chmod ((bin + "/xdg-open").c_str (), 0755), 0);
		setenv ("PATH", (bin + ":" + oldPath).c_str (), 1);
		if (const char* data = std::getenv ("XDG_DATA_HOME"))
			oldData = data;
		// With XDG_DATA_HOME unset the data folder defaults to ~/.local/share under the test home,
		// where the user copy below is placed.
		unsetenv ("XDG_DATA_HOME");
	}
	void TearDown () override
	{
		setenv ("PATH", oldPath.c_str (), 1);
		// Restored only when it had been set; otherwise it stays unset.
		if (!oldData.empty ())
			setenv ("XDG_DATA_HOME", oldData.c_str (), 1);
		SettingsTest::TearDown ();
	}
	// What the opener received, once it has run; empty when it never did.
	std::string opened ()
	{
		// Polls the event loop for up to 4000 ms until the record file has content.
		loop->runUntil ([&] { return !readFile (record).empty (); }, 4000);
		return readFile (record);
	}

	std::string oldPath, oldData, bin, record;
};

TEST_F (ManualButtonTest, OpenManualOpensTheUsersCopyWithoutWaitingForTheBrowser)
{
	const std::string copy = home->path + "/.local/share/doc/tessaro/manual";
	ASSERT_EQ (std::system (("mkdir -p '" + copy + "' && touch '" + copy + "/index.html'").c_str ()), 0);
	ASSERT_TRUE (openEditor ());
	clickAt (kBurgerX, kBurgerY);
	clickAt (kAboutTabX, kTabY);
	const auto started = std::chrono::steady_clock::now ();
	// The manual button on the ABOUT page; the timer shows the click returned well before the
	// one-second opener finished.
	clickAt (90, 324);
	// The opener takes a second; the window went on at once.
	EXPECT_LT (std::chrono::steady_clock::now () - started, std::chrono::milliseconds (800));
	EXPECT_EQ (opened (), copy + "/index.html");
}

TEST_F (ManualButtonTest, WithoutAnInstalledCopyTheHelpButtonOpensTheOnlineOne)
{
	ASSERT_TRUE (openEditor ());
	clickAt (kBurgerX, kBurgerY);
	// The help button in the overlay's top-left corner.
	clickAt (24, 18);
	const std::string address = opened ();
	bool systemCopy = false;
	// An installed system copy, checked in this order, takes precedence and must be what was
	// opened; only without one is an https address expected.
	for (const char* path : {"/usr/local/share/doc/tessaro/manual/index.html", "/usr/share/doc/tessaro/manual/index.html"})
		if (std::ifstream (path).good ())
		{
			systemCopy = true;
			EXPECT_EQ (address, path);
			break;
		}
	if (!systemCopy)
	{
		EXPECT_EQ (address.rfind ("https://", 0), 0u) << address;
	}
	EXPECT_NE (address.find ("manual"), std::string::npos) << address;
}

} // namespace
} // namespace tessaro::editortest
