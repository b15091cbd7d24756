// The gater and looper panels in a real window: painting steps, moving the pattern, the
// right-click menus, edit gestures per looper bar and the playhead while audio runs.

#include "views_fixture.h"

#include <xkbcommon/xkbcommon-keysyms.h>

#include <algorithm>
#include <functional>
#include <set>

namespace tessaro::editortest {
namespace {

constexpr int kStep1 = 145;
constexpr int kLoopSize1 = 77;
constexpr int kLoopGate1 = 110;
constexpr int kNbSlices = 143;

// Step sliders are 64 pixels tall: a mouse y pixels below the panel's top gives 1 − y / 63.
double stepX (int k) { return kPanelLeft + (k + 0.5) * kPanelWidth / 32.; }
double stepValueAt (double y) { return 1. - y / 63.; }

// 32 values for the parameters from firstId on.
std::vector<std::pair<int32_t, double>> steps (const std::function<double (int)>& value, int32_t firstId = kStep1)
{
	std::vector<std::pair<int32_t, double>> values;
	for (int k = 0; k < 32; ++k)
		values.emplace_back (firstId + k, value (k));
	return values;
}

class PanelTest : public ViewsTest
{
protected:
	void pressAt (double x, double y)
	{
		int rx, ry;
		rootPoint (x, y, rx, ry);
		input.moveTo (rx, ry);
		settle (30);
		input.press (1);
		settle (30);
	}
	void moveTo (double x, double y)
	{
		int rx, ry;
		rootPoint (x, y, rx, ry);
		input.moveTo (rx, ry);
		settle (30);
	}
	void release ()
	{
		input.release (1);
		settle (60);
	}
};

TEST_F (PanelTest, OneDragPaintsGaterStepsAndFillsTheSkippedOnes)
{
	setSlots ({kGaterIndex});
	automateAll (steps ([] (int) { return 0.; }));
	ASSERT_TRUE (openEditor ());
	recordEdits ();
	pressAt (stepX (2), kPanelTop + 10);
	moveTo (stepX (2) + 1, kPanelTop + 10);
	moveTo (stepX (10), kPanelTop + 50); // skips steps 3 .. 9
	release ();
	EXPECT_NEAR (controllerValue (kStep1 + 2), stepValueAt (10), 1e-4);
	for (int k = 3; k <= 9; ++k)
		EXPECT_NEAR (controllerValue (kStep1 + k), stepValueAt (10 + 40. / 8 * (k - 2)), 1e-4) << k;
	EXPECT_NEAR (controllerValue (kStep1 + 10), stepValueAt (50), 1e-4);
	EXPECT_EQ (controllerValue (kStep1 + 11), 0.);
	EXPECT_EQ (controllerValue (kStep1 + 1), 0.);
	// Every step the drag edited had one gesture, closed by the release.
	std::vector<int32_t> begun, ended;
	for (const auto& e : recorder.events)
	{
		if (e.kind == 'b')
			begun.push_back (e.id);
		else if (e.kind == 'e')
			ended.push_back (e.id);
	}
	std::sort (begun.begin (), begun.end ());
	std::sort (ended.begin (), ended.end ());
	EXPECT_EQ (begun, ended);
	EXPECT_EQ (begun.size (), 9u);
	screenshot ("gater_painted");
}

TEST_F (PanelTest, AShiftDragPushesThePatternPastTheTopAndBackWithItsShape)
{
	setSlots ({kGaterIndex});
	automateAll (steps ([] (int k) { return k % 2 ? 0.9 : 0.4; }));
	ASSERT_TRUE (openEditor ());
	input.keyDown (XKB_KEY_Shift_L);
	settle (30);
	pressAt (stepX (0), kPanelTop + 30);
	moveTo (stepX (0), kPanelTop + 31);
	std::vector<double> before;
	for (int k = 0; k < 32; ++k)
		before.push_back (controllerValue (kStep1 + k));
	moveTo (stepX (6), kPanelTop + 1); // the anchor stays on step 0
	EXPECT_NEAR (controllerValue (kStep1), before[0] + 30. / 63., 1e-4);
	EXPECT_NEAR (controllerValue (kStep1 + 2), before[2] + 30. / 63., 1e-4);
	EXPECT_EQ (controllerValue (kStep1 + 1), 1.) << "pushed past the top";
	screenshot ("gater_shift_drag_top");
	moveTo (stepX (6), kPanelTop + 31);
	release ();
	input.keyUp (XKB_KEY_Shift_L);
	settle (30);
	for (int k = 0; k < 32; ++k)
		EXPECT_NEAR (controllerValue (kStep1 + k), before[static_cast<size_t> (k)], 1e-4) << k;
}

struct PatternCase
{
	int entry;
	std::vector<double> values; // repeated over the 32 steps
};

TEST_F (PanelTest, EachGaterPatternSendsThirtyTwoChangesInIdOrder)
{
	const PatternCase cases[] = {
	    {0, {1, 0}},
	    {1, {1, 0, 1, 0, 1, 1, 1, 0}},
	    {2, {1, 1, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 1, 1, 0, 1}},
	    {3, {0.1, 0.22, 0.45, 0.7, 1, 1, 1, 0.7}},
	};
	setSlots ({-1, kGaterIndex});
	ASSERT_TRUE (openEditor ());
	recordEdits ();
	for (const auto& c : cases)
	{
		SCOPED_TRACE (c.entry);
		recorder.events.clear ();
		rightClickAt (kPanelLeft + 100, kPanelTop + 80 + 30);
		chooseMenuEntry (c.entry);
		const auto performed = recorder.performed ();
		ASSERT_EQ (performed.size (), 32u);
		for (int k = 0; k < 32; ++k)
		{
			EXPECT_EQ (performed[static_cast<size_t> (k)].id, kStep1 + k);
			EXPECT_NEAR (performed[static_cast<size_t> (k)].value, c.values[static_cast<size_t> (k) % c.values.size ()], 1e-6);
		}
	}
	screenshot ("gater_sidechainer");
}

// Bar i of a looper graph that starts at editor x = left and spans 410 pixels.
double barX (int i, int bars) { return kPanelLeft + 40. + (i + 0.5) * 410. / bars; }

TEST_F (PanelTest, SettingSixteenSlicesSwitchesBothLooperGraphs)
{
	setSlots ({kLooperIndex});
	automate (kNbSlices, 0.5);
	automateAll (steps ([] (int) { return 0.; }, kLoopSize1));
	automateAll (steps ([] (int) { return 0.; }, kLoopGate1));
	ASSERT_TRUE (openEditor ());
	// With 8 bars the boundary between bars 1 and 2 of 16 lies inside bar 1.
	const double boundary16 = kPanelLeft + 40. + 410. / 16.;
	auto before = screenshot ("looper_8_slices");
	rightClickAt (kPanelLeft + 200, kPanelTop + 20);
	chooseMenuEntry (2);
	EXPECT_EQ (controllerValue (kNbSlices), 1.);
	auto after = screenshot ("looper_16_slices");
	for (double y : {kPanelTop + 30., kPanelTop + 60.})
	{
		SCOPED_TRACE (y);
		EXPECT_NE (pixelAt (before, boundary16, y), pixelAt (after, boundary16, y)) << "a bar frame appears";
		const uint32_t framed = pixelAt (after, boundary16, y);
		EXPECT_GT (red (framed), red (pixelAt (after, boundary16 + 6, y)));
	}
	// The loop sync entries set the range parameter.
	rightClickAt (kPanelLeft + 200, kPanelTop + 20);
	chooseMenuEntry (6, 1);
	EXPECT_EQ (controllerValue (144), 1.);
}

TEST_F (PanelTest, DraggingAcrossTheLoopGraphGivesOneGesturePerBar)
{
	setSlots ({kLooperIndex});
	automate (kNbSlices, 0.5);
	ASSERT_TRUE (openEditor ());
	recordEdits ();
	const double y = kPanelTop + 20;
	pressAt (barX (0, 8), y);
	moveTo (barX (0, 8) + 10, y + 2);
	moveTo (barX (1, 8), y + 4);
	moveTo (barX (2, 8), y + 6);
	auto shot = screenshot ("looper_drag_readout");
	release ();
	// The value readout sits below the bar being dragged, not below the first one.
	const auto textPixels = [&] (double centreX) {
		int count = 0;
		for (int y = static_cast<int> (kPanelTop + 67); y < static_cast<int> (kPanelTop + 80); ++y)
			for (int x = static_cast<int> (centreX - 20); x < static_cast<int> (centreX + 20); ++x)
				count += red (shot.at (x, y)) > 170 && blue (shot.at (x, y)) > 170;
		return count;
	};
	EXPECT_GT (textPixels (barX (2, 8)), 10);
	EXPECT_EQ (textPixels (barX (0, 8) - 10), 0);
	std::vector<std::pair<char, int32_t>> gestures;
	for (const auto& e : recorder.events)
		if (e.kind != 'p')
			gestures.emplace_back (e.kind, e.id);
	const std::vector<std::pair<char, int32_t>> expected {
	    {'b', 77}, {'e', 77}, {'b', 78}, {'e', 78}, {'b', 79}, {'e', 79}};
	EXPECT_EQ (gestures, expected);
	for (const auto& e : recorder.performed ())
		EXPECT_TRUE (e.id >= 77 && e.id <= 79) << e.id;
	// Loop bar heights follow the mouse: 1 − y / (height − 1) with a 43-pixel graph.
	EXPECT_NEAR (controllerValue (79), 1. - 26. / (2. * kPanelHeight / 3. - 1.), 1e-3);
	// A click at the top of a gate bar opens it fully; at the bottom it closes it.
	const double gateTop = kPanelTop + 2. * kPanelHeight / 3.;
	clickAt (barX (4, 8), std::ceil (gateTop));
	EXPECT_NEAR (controllerValue (kLoopGate1 + 4), 1., 0.05);
	clickAt (barX (4, 8), kPanelTop + kPanelHeight - 1);
	EXPECT_EQ (controllerValue (kLoopGate1 + 4), 0.);
}

// Counts the step bars framed in white (the playing step): the top edge of bars at 0.5 lies
// 32 pixels below the panel's top; it is looked for at each bar's centre.
int whiteStepFrames (const Image& image, double z)
{
	int frames = 0;
	for (int k = 0; k < 32; ++k)
	{
		bool white = false;
		for (double y = kPanelTop + 28.; y < kPanelTop + 36.; y += 0.5)
			white |= red (image.at (static_cast<int> (stepX (k) * z), static_cast<int> (y * z))) > 120;
		frames += white; // the usual bars and the background have next to no red
	}
	return frames;
}

TEST_F (PanelTest, ThePlayingStepAndSliceAreHighlightedWhileAudioRuns)
{
	setSlots ({kGaterIndex, kLooperIndex});
	automateAll (steps ([] (int) { return 0.5; }));
	automate (kNbSlices, 0.5);
	ASSERT_TRUE (openEditor ());
	instance->setTempo (120.);
	instance->setPlaying (true);
	std::set<int> litSlices;
	for (int round = 0; round < 6; ++round)
	{
		runAudio (20); // about 0.2 s: a little under half a bar at 120 BPM
		settle (250);
		auto shot = screenshot ("playhead_" + std::to_string (round));
		EXPECT_EQ (whiteStepFrames (shot, zoom ()), 1);
		// The looper row's current bar has its number and frame at full strength.
		int lit = -1, count = 0;
		for (int i = 0; i < 8; ++i)
		{
			const uint32_t p = pixelAt (shot, barX (i, 8), kPanelTop + 80.5);
			if (red (p) == 127 && green (p) == 127 && blue (p) == 127)
				lit = i, ++count;
		}
		EXPECT_EQ (count, 1);
		litSlices.insert (lit);
	}
	EXPECT_GE (litSlices.size (), 2u) << "the highlighted slice follows the playhead";
}

struct ZoomCase
{
	double normalized;
	const char* name;
	int width;
};

TEST_F (PanelTest, PanelsAndOverlayDrawAtEveryZoom)
{
	const ZoomCase cases[] = {{0.2, "100", 760}, {1.0, "200", 1520}};
	for (const auto& c : cases)
	{
		SCOPED_TRACE (c.name);
		writeSettingsSize (c.normalized);
		createInstance ();
		setSlots ({kGaterIndex, kLooperIndex});
		automateAll (steps ([] (int k) { return (k % 8) / 7.; }));
		automateAll (steps ([] (int k) { return 1. - (k % 8) / 8.; }, kLoopSize1));
		automateAll (steps ([] (int k) { return (k % 4 + 1) / 4.; }, kLoopGate1));
		ASSERT_TRUE (openEditor ());
		const auto shot = screenshot (std::string ("panels_") + c.name);
		EXPECT_EQ (shot.width, c.width);
		const double z = zoom ();
		// Near the top a full gater bar is tinted blue; an empty one shows the grey background.
		const uint32_t full = shot.at (static_cast<int> (stepX (7) * z), static_cast<int> ((kPanelTop + 3) * z));
		const uint32_t empty = shot.at (static_cast<int> (stepX (8) * z), static_cast<int> ((kPanelTop + 3) * z));
		EXPECT_GT (blue (full) - red (full), 40);
		EXPECT_LT (std::abs (blue (empty) - red (empty)), 10);
		// The first gate bar of the looper row is filled a quarter of the way: blue at its
		// bottom, not at its top.
		const double gateTop = kPanelTop + 80. + 2. * kPanelHeight / 3.;
		const uint32_t bottom = pixelAt (shot, barX (0, 8), kPanelTop + 80. + kPanelHeight - 3.);
		const uint32_t top = pixelAt (shot, barX (0, 8), gateTop + 3.);
		EXPECT_EQ (blue (bottom), 255);
		EXPECT_LT (blue (top), 200);
		clickAt (719, 17);
		screenshot (std::string ("settings_") + c.name);
		closeEditor ();
		instance->stop ();
		instance->destroy ();
		instance.reset ();
	}
}

} // namespace
} // namespace tessaro::editortest
