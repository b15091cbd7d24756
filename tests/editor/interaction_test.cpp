// Playing with the editor as a user does, through the X test extension: knobs, selectors,
// slot switches, dragging a row onto another, the value readout; and the host moving the
// controls.

#include "editor_fixture.h"

#include <xkbcommon/xkbcommon-keysyms.h>

namespace tessaro::editortest {
namespace {

// Editor coordinates of the slot strip.
double rowTop (int slot) { return 100. + 80. * slot; }
// Centre of knob cell k of slot's effect panel.
double cellX (int k) { return 310. + 70. * k; }
double cellY (int slot) { return rowTop (slot) + 41.; }

class EditorInteractionTest : public EditorTest
{
protected:
	void SetUp () override
	{
		EditorTest::SetUp ();
		if (HasFatalFailure ())
			return;
		createInstance ();
		// REVERB, DELAY, AUTOPAN, NO FX; slots 1 and 2 on, 3 off.
		automate (1, 1. / 18.);
		automate (2, 10. / 18.);
		automate (3, 12. / 18.);
		automate (5, 1.);
		automate (6, 1.);
		automate (7, 0.);
		automate (9, 0.5);
		ASSERT_TRUE (openEditor ());
		instance->handler ().edits.clear ();
	}

	bool sawEdit (int32_t id) const
	{
		for (const auto& e : instance->handler ().edits)
			if (static_cast<int32_t> (e.id) == id)
				return true;
		return false;
	}

	static bool near (uint32_t p, int r, int g, int b, int tolerance = 8)
	{
		return std::abs (red (p) - r) <= tolerance && std::abs (green (p) - g) <= tolerance &&
		       std::abs (blue (p) - b) <= tolerance;
	}
};

struct KnobDragCase
{
	const char* name;
	double dy;        // editor pixels, negative = up
	uint32_t modifier; // keysym held during the drag, 0 for none
	double expected;
};

TEST_F (EditorInteractionTest, KnobFollowsVerticalDragsCoarseAndFine)
{
	const KnobDragCase cases[] = {
	    {"64 px up", -64., 0, 0.75},
	    {"64 px down", 64., 0, 0.25},
	    {"Shift, 64 px up", -64., XKB_KEY_Shift_L, 0.53125},
	    {"200 px up clamps", -200., 0, 1.0},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE (c.name);
		automate (9, 0.5);
		instance->handler ().edits.clear ();
		dragFrom (cellX (0), cellY (0), cellX (0), cellY (0) + c.dy, 16, c.modifier);
		EXPECT_NEAR (controllerValue (9), c.expected, 1e-4);
		EXPECT_TRUE (sawEdit (9));
		forwardEdits ();
		EXPECT_NEAR (processorValue (9), c.expected, 1e-4);
	}
}

TEST_F (EditorInteractionTest, DoubleClickAndCtrlClickResetAKnob)
{
	automate (10, 0.9);
	doubleClickAt (cellX (1), cellY (0));
	EXPECT_NEAR (controllerValue (10), 0.5, 1e-6);

	automate (10, 0.1);
	input.keyDown (XKB_KEY_Control_L);
	clickAt (cellX (1), cellY (0));
	input.keyUp (XKB_KEY_Control_L);
	settle ();
	EXPECT_NEAR (controllerValue (10), 0.5, 1e-6);
}

TEST_F (EditorInteractionTest, AKnobHeldByTheUserIgnoresHostUpdatesUntilRelease)
{
	pressAndMove (cellX (0), cellY (0), 0., -32.);
	EXPECT_NEAR (controllerValue (9), 0.625, 1e-4);
	automate (9, 0.1);
	EXPECT_NEAR (controllerValue (9), 0.1, 1e-6);
	moveBy (0., -32.);
	releaseButton ();
	// The drag went on from the knob's own position, not from the host's value.
	EXPECT_NEAR (controllerValue (9), 0.75, 1e-4);

	// After the release host updates move it again.
	automate (9, 0.2);
	dragFrom (cellX (0), cellY (0), cellX (0), cellY (0) - 64.);
	EXPECT_NEAR (controllerValue (9), 0.45, 1e-4);
}

TEST_F (EditorInteractionTest, ValueReadoutAppearsFifteenPixelsUnderTheEditedKnob)
{
	struct ReadoutCase
	{
		const char* name;
		double x, y;   // knob centre
		double bottom; // knob bottom edge
	};
	const ReadoutCase cases[] = {
	    {"master volume", 671., 47., 68.},
	    {"reverb dry", cellX (0), cellY (0), rowTop (0) + 61.},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE (c.name);
		pressAndMove (c.x, c.y, 0., -8.);
		const Image during = captureNow ();
		// The readout: 76 x 24, its dark field centred under the knob, 15 px below it.
		EXPECT_TRUE (near (pixelAt (during, c.x - 33., c.bottom + 15. + 12.), 42, 42, 42));
		EXPECT_TRUE (near (pixelAt (during, c.x + 33., c.bottom + 15. + 12.), 42, 42, 42));
		EXPECT_FALSE (near (pixelAt (during, c.x - 33., c.bottom + 10.), 42, 42, 42));
		releaseButton ();
		const Image after = captureNow ();
		EXPECT_FALSE (near (pixelAt (after, c.x - 33., c.bottom + 15. + 12.), 42, 42, 42));
	}
}

TEST_F (EditorInteractionTest, BypassButtonSwitchesItsSlotOffAndOn)
{
	const double x = 222.5, y = rowTop (0) + 37.5;
	clickAt (x, y);
	EXPECT_EQ (controllerValue (5), 0.);
	forwardEdits ();
	EXPECT_EQ (processorValue (5), 0.);
	clickAt (x, y);
	EXPECT_EQ (controllerValue (5), 1.);
	forwardEdits ();
	EXPECT_EQ (processorValue (5), 1.);
	// The random button is no parameter: Shift+click sends nothing.
	instance->handler ().edits.clear ();
	input.keyDown (XKB_KEY_Shift_L);
	clickAt (49.5, 439.5);
	input.keyUp (XKB_KEY_Shift_L);
	settle ();
	EXPECT_TRUE (instance->handler ().edits.empty ());
}

TEST_F (EditorInteractionTest, EffectSelectorOffersOnlyEffectsNoOtherSlotHolds)
{
	// Slot 4's selector: REVERB (held by slot 1) is disabled, PHASER is free.
	clickAt (105., rowTop (3) + 37.);
	ASSERT_TRUE (waitForMenus (1));
	{
		const auto popups = host->popupWindows ();
		int mx, my, mw, mh;
		ASSERT_TRUE (host->geometry (popups[0], mx, my, mw, mh));
		EXPECT_EQ (mh, 19 * 20 + 2);
		host->captureRoot (mx, my, mw, mh).savePng (outputFolder () + "/selector_menu.png");
	}
	chooseMenuEntry (1);
	EXPECT_EQ (host->popupWindows ().size (), 1u);
	EXPECT_EQ (controllerValue (4), 0.);
	chooseMenuEntry (16);
	ASSERT_TRUE (waitForMenus (0));
	EXPECT_NEAR (controllerValue (4), 16. / 18., 1e-6);
	forwardEdits ();
	EXPECT_NEAR (processorValue (4), 16. / 18., 1e-6);

	// The row now shows the PHASER knobs: three cells, the first at the knob's body colour.
	const Image image = screenshot ("selector_phaser");
	EXPECT_TRUE (near (pixelAt (image, cellX (0), cellY (3)), 38, 41, 46));
	EXPECT_TRUE (near (pixelAt (image, cellX (2), cellY (3)), 38, 41, 46));
	EXPECT_FALSE (near (pixelAt (image, cellX (3), cellY (3)), 38, 41, 46));

	// Slot 1's menu now has PHASER disabled too.
	clickAt (105., rowTop (0) + 37.);
	ASSERT_TRUE (waitForMenus (1));
	chooseMenuEntry (16);
	EXPECT_EQ (host->popupWindows ().size (), 1u);
	chooseMenuEntry (0);
	ASSERT_TRUE (waitForMenus (0));
	EXPECT_EQ (controllerValue (1), 0.);
}

TEST_F (EditorInteractionTest, DraggingRowOneOntoRowThreeSwapsSelectionsAndSwitches)
{
	pressAndMove (40., rowTop (0) + 10., 0., 60.);
	// While dragging the picture follows the mouse and the real row is hidden.
	const Image during = captureNow ();
	during.savePng (outputFolder () + "/row_dragging.png");
	EXPECT_TRUE (near (pixelAt (during, 40., rowTop (0) + 40.), 25, 25, 25));
	// The row's picture hangs from the mouse: its selector frame 60 px lower than before.
	EXPECT_TRUE (near (pixelAt (during, 60.5, rowTop (0) + 37. + 60.), 0, 174, 239, 40));
	moveBy (0., 250. - (rowTop (0) + 70.));
	releaseButton ();

	EXPECT_NEAR (controllerValue (1), 12. / 18., 1e-6);
	EXPECT_NEAR (controllerValue (3), 1. / 18., 1e-6);
	EXPECT_EQ (controllerValue (5), 0.);
	EXPECT_EQ (controllerValue (7), 1.);
	forwardEdits ();
	EXPECT_NEAR (processorValue (1), 12. / 18., 1e-6);
	EXPECT_NEAR (processorValue (3), 1. / 18., 1e-6);
	EXPECT_EQ (processorValue (5), 0.);
	EXPECT_EQ (processorValue (7), 1.);

	// Row 1 shows AUTOPAN's waveform menu in its first cell, row 3 the REVERB knobs.
	const Image after = screenshot ("rows_swapped");
	EXPECT_TRUE (near (pixelAt (after, 40., rowTop (0) + 40.), 70, 80, 90));
	EXPECT_TRUE (near (pixelAt (after, 270.5, rowTop (0) + 36.), 0, 174, 239, 40));
	EXPECT_TRUE (near (pixelAt (after, cellX (4), cellY (2)), 38, 41, 46));

	// A press and release without movement swaps nothing.
	instance->handler ().edits.clear ();
	clickAt (40., rowTop (1) + 10.);
	EXPECT_TRUE (instance->handler ().edits.empty ());
}

TEST_F (EditorInteractionTest, HostAutomationMovesControlsAndSwitchesPanels)
{
	auto crop = [&] (const Image& image, double x, double y, double w, double h) {
		const double z = zoom ();
		return image.crop (static_cast<int> (x * z), static_cast<int> (y * z), static_cast<int> (w * z),
		                   static_cast<int> (h * z));
	};
	const Image before = screenshot ("automation_before");
	automate (9, 0.9);
	const Image moved = screenshot ("automation_knob");
	EXPECT_GT (compareImages (crop (before, 290, 121, 40, 40), crop (moved, 290, 121, 40, 40), 16).fractionDifferent, 0.01);
	automate (9, 0.5);
	const Image back = screenshot ("automation_back");
	EXPECT_LT (compareImages (crop (before, 290, 121, 40, 40), crop (back, 290, 121, 40, 40), 16).fractionDifferent, 0.001);

	// Parameter 2 to GATER: the DELAY panel gives way to the gater panel, and back.
	automate (2, 11. / 18.);
	const Image gater = screenshot ("automation_gater");
	EXPECT_GT (compareImages (crop (before, 270, 185, 450, 65), crop (gater, 270, 185, 450, 65), 16).fractionDifferent, 0.05);
	automate (2, 10. / 18.);
	const Image delay = screenshot ("automation_delay");
	EXPECT_LT (compareImages (crop (before, 270, 185, 450, 65), crop (delay, 270, 185, 450, 65), 16).fractionDifferent, 0.001);

	// The bypass button follows too.
	automate (7, 1.);
	const Image on = screenshot ("automation_bypass");
	EXPECT_GT (compareImages (crop (before, 215, 290, 15, 15), crop (on, 215, 290, 15, 15), 16).fractionDifferent, 0.05);
}

TEST_F (EditorInteractionTest, MetersAndScopeMoveWithAudio)
{
	const double meterY = 15.5, scopeTop = 37., scopeHeight = 36.;
	auto litCells = [&] (const Image& image) {
		int lit = 0;
		for (int x = 421; x < 619; ++x)
			lit += near (pixelAt (image, x, meterY), 190, 150, 30, 12);
		return lit;
	};
	auto scopeRows = [&] (const Image& image) {
		// Rows of the scope box that hold the line's colour, away from the middle.
		int rows = 0;
		for (double y = scopeTop; y < scopeTop + scopeHeight; y += 1.)
		{
			if (std::abs (y - (scopeTop + scopeHeight / 2.)) < 3.)
				continue;
			bool found = false;
			for (double x = 425.; x < 615. && !found; x += 1.)
				found = blue (pixelAt (image, x, y)) > 90 && blue (pixelAt (image, x, y)) > red (pixelAt (image, x, y)) + 40;
			rows += found;
		}
		return rows;
	};
	const Image silent = screenshot ("meters_silent");
	EXPECT_EQ (litCells (silent), 0);
	const int silentRows = scopeRows (silent);

	for (int i = 0; i < 12; ++i)
	{
		runAudio (8, 0.9f);
		settle (25);
	}
	runAudio (8, 0.9f);
	settle (110);
	const Image playing = captureNow ();
	playing.savePng (outputFolder () + "/meters_playing.png");
	EXPECT_GT (litCells (playing), 100);
	EXPECT_GT (scopeRows (playing), silentRows + 6);
}

} // namespace
} // namespace tessaro::editortest
