// The settings overlay and the Random action in a real window.

#include "views_fixture.h"

#include <fstream>
#include <set>
#include <sstream>

namespace tessaro::editortest {
namespace {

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
	int count = 0;
	for (int y = static_cast<int> (t * z); y < static_cast<int> (b * z); ++y)
		for (int x = static_cast<int> (l * z); x < static_cast<int> (r * z); ++x)
			count += red (image.at (x, y)) > 180 && green (image.at (x, y)) > 180;
	return count;
}

std::string readFile (const std::string& path)
{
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
	chooseMenuEntry (5);
	settle (200);
	ASSERT_FALSE (plugFrame->resizeRequests.empty ());
	EXPECT_EQ (plugFrame->resizeRequests.back ().getWidth (), 1520);
	EXPECT_EQ (plugFrame->resizeRequests.back ().getHeight (), 940);
	const auto big = screenshot ("settings_graphics_200");
	EXPECT_EQ (big.width, 1520);
	EXPECT_GT (brightPixels (big, 2., 300, 54, 360, 78), 0);

	closeEditor ();
	const std::string settings = readFile (home->path + "/.corvane/Tessaro/TessaroFX.conf");
	EXPECT_NE (settings.find ("Resize=1"), std::string::npos) << settings;

	instance->stop ();
	instance->destroy ();
	createInstance ();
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
	EXPECT_EQ (brightPixels (about, 1., 200, 54, 330, 78), 0) << "the GRAPHICS page is hidden";
	EXPECT_GT (brightPixels (about, 1., 580, 404, 760, 444), 0) << "the version text shows";
	EXPECT_GT (brightPixels (about, 1., 20, 404, 400, 444), 0) << "the licence text shows";

	clickAt (kCloseX, kCloseY);
	const auto hidden = screenshot ("settings_closed");
	EXPECT_EQ (pixelAt (hidden, 300, 17), pixelAt (screenshot ("settings_closed_again"), 300, 17));
	EXPECT_LT (brightPixels (hidden, 1., 580, 404, 760, 444), brightPixels (about, 1., 580, 404, 760, 444));

	closeEditor ();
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
	EXPECT_EQ (kinds, "bpebpe") << "the two tab clicks";
}

TEST_F (SettingsTest, TheOpenOverlayTakesTheWheel)
{
	constexpr int kStep3 = 147;
	setSlots ({kGaterIndex, 0, 0, 0});
	automate (kStep3, 0.5);
	ASSERT_TRUE (openEditor ());
	const double x = kPanelLeft + 2.5 * kPanelWidth / 32., y = kPanelTop + 30.;
	int rx, ry;
	rootPoint (x, y, rx, ry);
	clickAt (kBurgerX, kBurgerY);
	input.wheel (rx, ry, 3);
	settle ();
	EXPECT_EQ (controllerValue (kStep3), 0.5) << "the step under the overlay kept its value";
	clickAt (kCloseX, kCloseY);
	input.wheel (rx, ry, 3);
	settle ();
	EXPECT_GT (controllerValue (kStep3), 0.5) << "without the overlay the wheel reaches the step";
}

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
	EXPECT_GT (seen.size (), 20u) << "the draws differ";
	screenshot ("random_result");
}

} // namespace
} // namespace tessaro::editortest
