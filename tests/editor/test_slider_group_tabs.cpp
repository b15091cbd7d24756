// The slider group and the tab view driven with mouse events, without a window.

#include "editor/controls/slider.h"
#include "editor/controls/slider_container.h"
#include "editor/controls/tab_view.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace VSTGUI;

// Keeps every listener callback in arrival order, with the control's tag and value at that moment,
// so tests can pair begin and end edits and count value reports.
struct RecordingListener : IControlListener
{
	struct Event
	{
		char kind; // 'b' begin, 'v' value, 'e' end
		int32_t tag;
		float value;
	};
	void valueChanged (CControl* c) override { events.push_back ({'v', c->getTag (), c->getValue ()}); }
	void controlBeginEdit (CControl* c) override { events.push_back ({'b', c->getTag (), c->getValue ()}); }
	void controlEndEdit (CControl* c) override { events.push_back ({'e', c->getTag (), c->getValue ()}); }
	// Counts the recorded events of one kind, so a test can check that begins and ends balance.
	int count (char kind) const
	{
		int n = 0;
		for (const auto& e : events)
			n += e.kind == kind;
		return n;
	}
	std::vector<Event> events;
};

// 32 bars of 10 × 101 pixels: a bar's value is 1 − y / 100 for a mouse at height y.
class SliderGroupTest : public ::testing::Test
{
protected:
	// Bar k spans x from 10k to 10k + 10 and carries tag 145 + k, so x 35 lands on bar 3 and x 100
	// on bar 10; every bar starts at 0.
	void SetUp () override
	{
		group = new SliderContainer (CRect (0, 0, 320, 101));
		for (int k = 0; k < 32; ++k)
		{
			auto* slider = new Slider (CRect (k * 10, 0, (k + 1) * 10, 101), &listener, 145 + k);
			slider->setValue (0.f);
			group->addView (slider);
		}
	}
	// Releases the group created in SetUp.
	void TearDown () override { group->forget (); }

	float bar (int k) const { return group->getSlider (k)->getValue (); }
	// The left button is always held; modifier flags such as kShift or kControl are added to it.
	void press (double x, double y, int32_t mods = 0)
	{
		CPoint p (x, y);
		group->onMouseDown (p, CButtonState (kLButton | mods));
	}
	void move (double x, double y, int32_t mods = 0)
	{
		CPoint p (x, y);
		group->onMouseMoved (p, CButtonState (kLButton | mods));
	}
	// Releases with the left button at the origin.
	void release ()
	{
		CPoint p;
		group->onMouseUp (p, CButtonState (kLButton));
	}
	// Repeats `values` across the 32 bars: {0.1, 0.7} gives even bars 0.1 and odd bars 0.7, and a
	// single value sets every bar.
	void setBars (const std::vector<float>& values)
	{
		for (int k = 0; k < 32; ++k)
			group->getSlider (k)->setValue (values[static_cast<size_t> (k) % values.size ()]);
	}

	RecordingListener listener;
	SliderContainer* group {nullptr};
};

// Press on bar 3 at y 10 (0.9), then jump to bar 7 at y 50 (0.5); bars 4 to 6 take the straight
// line between, falling 0.1 per bar.
TEST_F (SliderGroupTest, ADragFillsTheSkippedBarsOnTheLineBetweenTwoEvents)
{
	press (35, 10);
	move (35, 10); // the first move after a press fills nothing
	move (75, 50);
	EXPECT_NEAR (bar (3), 0.9f, 1e-6);
	EXPECT_NEAR (bar (4), 0.8f, 1e-6);
	EXPECT_NEAR (bar (5), 0.7f, 1e-6);
	EXPECT_NEAR (bar (6), 0.6f, 1e-6);
	EXPECT_NEAR (bar (7), 0.5f, 1e-6);
	EXPECT_FLOAT_EQ (bar (8), 0.f);
	EXPECT_FLOAT_EQ (bar (2), 0.f);
	// Backwards and upwards fills in the other direction.
	move (25, 0);
	// The line now runs from bar 7 at 0.5 to bar 2 at y 0 (1.0), so each bar between rises by 0.1
	// again: bar 6 0.6, bar 4 0.8.
	EXPECT_NEAR (bar (2), 1.f, 1e-6);
	EXPECT_NEAR (bar (6), 0.6f, 1e-6) << "bar 6 lies between 7 and 2 and is refilled on the new line";
	EXPECT_NEAR (bar (4), 0.8f, 1e-6);
	release ();
	// Each bar the gesture touched had one open edit, closed on release.
	EXPECT_EQ (listener.count ('b'), listener.count ('e'));
	// Bars 2 to 7 were touched, giving six begin edits.
	EXPECT_EQ (listener.count ('b'), 6);
}

// Bars 3, 4 and 5 are neighbours, so each move sets only the bar under the pointer: y 60 gives
// 0.4, y 20 gives 0.8.
TEST_F (SliderGroupTest, NeighbouringBarsAndThePressAloneFillNothing)
{
	press (35, 10);
	move (45, 60);
	EXPECT_NEAR (bar (3), 0.9f, 1e-6);
	EXPECT_NEAR (bar (4), 0.4f, 1e-6);
	move (55, 20);
	EXPECT_NEAR (bar (5), 0.8f, 1e-6);
	// Bars left of the press and right of the last move keep their starting 0.
	for (int k : {0, 1, 2, 6, 7})
		EXPECT_FLOAT_EQ (bar (k), 0.f) << k;
	release ();
}

// An x left of 0 edits bar 0 and one past 320 edits bar 31; a y above the top gives 1 and one
// below the bottom gives 0.
TEST_F (SliderGroupTest, PositionsBeyondTheEdgesEditTheEdgeBars)
{
	struct Case
	{
		double x, y;
		int edited;
		float value;
	};
	const Case cases[] = {{-40, 50, 0, 0.5f}, {400, -30, 31, 1.f}, {150, 500, 15, 0.f}};
	for (const auto& c : cases)
	{
		SCOPED_TRACE (c.x);
		// Reset before each case so one case's edit cannot carry into the next.
		setBars ({0.3f});
		press (150, 70);
		move (c.x, c.y);
		EXPECT_NEAR (bar (c.edited), c.value, 1e-6);
		release ();
	}
}

// With Shift the pointer's bar sets an offset from the press value that is added to every bar: y
// 20 gives 0.8 on bar 0, +0.3 over the anchor's 0.5.
TEST_F (SliderGroupTest, AShiftDragMovesThePatternAndKeepsItsShapePastTheTop)
{
	const std::vector<float> pattern {0.5f, 0.9f, 0.2f, 1.f};
	setBars (pattern);
	press (5, 50, kShift); // anchor on bar 0, at 0.5
	for (int k = 0; k < 32; ++k)
		EXPECT_FLOAT_EQ (bar (k), pattern[static_cast<size_t> (k) % 4]) << "a Shift press changes nothing";
	move (5, 20, kShift); // +0.3
	EXPECT_NEAR (bar (0), 0.8f, 1e-6);
	EXPECT_NEAR (bar (1), 1.f, 1e-6);
	EXPECT_NEAR (bar (2), 0.5f, 1e-6);
	EXPECT_NEAR (bar (3), 1.f, 1e-6);
	// Bar 1 shows 1.0, but its captured value keeps the unbounded 0.9 + 0.3 = 1.2, so the
	// pattern's shape survives the top.
	EXPECT_NEAR (group->capturedValues[1], 1.2f, 1e-6);
	// The pointer leaves the anchor bar sideways: the anchor stays where the press was.
	move (200, 50, kShift);
	// At y 50 the anchor is back at 0.5, the offset is 0, and every bar returns to its pattern
	// value, bar 1 from 1.2 to 0.9.
	for (int k = 0; k < 32; ++k)
		EXPECT_NEAR (bar (k), pattern[static_cast<size_t> (k) % 4], 1e-6) << k;
	release ();
	EXPECT_EQ (listener.count ('b'), listener.count ('e'));
}

TEST_F (SliderGroupTest, ShiftCtrlPressResetsEveryBarAndShiftAloneThenMovesIt)
{
	setBars ({0.1f, 0.7f});
	// Only the reports of the Shift+Ctrl press itself are counted.
	listener.events.clear ();
	press (100, 40, kShift | kControl);
	int reports = 0;
	for (const auto& e : listener.events)
		reports += e.kind == 'v';
	// One value report for each of the 32 bars.
	EXPECT_EQ (reports, 32);
	for (int k = 0; k < 32; ++k)
		EXPECT_FLOAT_EQ (bar (k), 0.5f);
	// The reset anchors the Shift drag on bar 10 at 0.5; y 40 gives 0.6, so the offset is +0.1 for
	// all.
	move (100, 40, kShift); // bar 10 follows y 40: 0.6, all others by the same 0.1
	for (int k = 0; k < 32; ++k)
		EXPECT_NEAR (bar (k), 0.6f, 1e-6) << k;
	release ();
}

// With Ctrl still held, the move sets only bar 10, and to the 0.5 default rather than 0.6 from y
// 40; bar 11 keeps 0.1.
TEST_F (SliderGroupTest, CtrlHeldDuringADragTakesThePlainPathWithDefaults)
{
	setBars ({0.1f});
	press (100, 40, kShift | kControl);
	setBars ({0.1f});
	move (100, 40, kShift | kControl);
	EXPECT_FLOAT_EQ (bar (10), 0.5f);
	EXPECT_FLOAT_EQ (bar (11), 0.1f);
	release ();
}

TEST_F (SliderGroupTest, MovesAfterTheMouseLeftOrWasReleasedChangeNothing)
{
	press (35, 10);
	CPoint outside (500, 10);
	group->onMouseExited (outside, CButtonState (kLButton));
	move (35, 80);
	// Bar 3 keeps the pressed 0.9; the move to y 80 after the exit is ignored.
	EXPECT_NEAR (bar (3), 0.9f, 1e-6);
	release ();
	move (55, 80);
	// After the release a move to bar 5 at y 80 leaves it at 0.
	EXPECT_FLOAT_EQ (bar (5), 0.f);
}

TEST_F (SliderGroupTest, LoopColoursDeriveTheSliderScheme)
{
	struct Case
	{
		double x;
		CColor fill, frame, lighter, inverted;
	};
	// x 1.5 gives the same scheme as 1.0; fill is the frame colour at alpha 64, lighter adds 30
	// per channel up to 255 (239 → 255), and inverted is 255 minus each channel.
	const Case cases[] = {
	    {0.0, {200, 0, 0, 64}, {200, 0, 0, 255}, {230, 30, 30, 255}, {55, 255, 255, 255}},
	    {0.8, {0, 174, 239, 64}, {0, 174, 239, 255}, {30, 204, 255, 255}, {255, 81, 16, 255}},
	    {1.0, {57, 181, 74, 64}, {57, 181, 74, 255}, {87, 211, 104, 255}, {198, 74, 181, 255}},
	    {1.5, {57, 181, 74, 64}, {57, 181, 74, 255}, {87, 211, 104, 255}, {198, 74, 181, 255}},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE (c.x);
		group->setCurrentLoopColor (c.x);
		// The first and last bars are checked, so the scheme reaches the whole group.
		for (int k : {0, 31})
		{
			auto* s = group->getSlider (k);
			EXPECT_EQ (s->fillColor, c.fill);
			EXPECT_EQ (s->frameColor, c.frame);
			EXPECT_EQ (s->lighterColor, c.lighter);
			EXPECT_EQ (s->invertedColor, c.inverted);
		}
	}
}

// A layout value with the expected rectangles of the first two tabs.
struct TabCase
{
	int layout;
	CRect tab0, tab1;
};

TEST (TabView, PlacesTabsByLayout)
{
	// Tabs are 64 × 20; a row steps 62, so neighbours overlap by 2, the bottom row sits at 200 −
	// 20, the right column at 300 − 64 and steps 20 down, and layout 2 leaves both tabs at the
	// origin.
	const TabCase cases[] = {
	    {TabView::kTopRow, {0, 0, 64, 20}, {62, 0, 126, 20}},
	    {TabView::kBottomRow, {0, 180, 64, 200}, {62, 180, 126, 200}},
	    {TabView::kRightColumn, {236, 0, 300, 20}, {236, 20, 300, 40}},
	    {2, {0, 0, 64, 20}, {0, 0, 64, 20}},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE (c.layout);
		auto* view = new TabView (CRect (0, 0, 300, 200), PanelContext {}, -1);
		view->layout = c.layout;
		view->addTab (new CViewContainer (CRect (0, 0, 10, 10)), "ONE");
		view->addTab (new CViewContainer (CRect (0, 0, 10, 10)), "TWO");
		EXPECT_EQ (view->getTab (0)->getViewSize (), c.tab0);
		EXPECT_EQ (view->getTab (1)->getViewSize (), c.tab1);
		// A tab's tag is its index.
		EXPECT_EQ (view->getTab (1)->getTag (), 1);
		view->forget ();
	}
}

TEST (TabView, ClicksSelectOneTabAndShowOnlyItsPage)
{
	auto* view = new TabView (CRect (0, 0, 300, 200), PanelContext {}, -1);
	view->layout = TabView::kTopRow;
	std::vector<CViewContainer*> pages;
	for (const char* title : {"A", "B", "C"})
	{
		// Each page is its own container; selecting a tab shows its page and hides the others.
		pages.push_back (new CViewContainer (CRect (0, 20, 300, 200)));
		view->addTab (pages.back (), title);
	}
	EXPECT_EQ (view->getCurrentIndex (), -1);
	for (auto* page : pages)
		EXPECT_TRUE (page->isVisible ()) << "no selection before the owner's first";
	view->selectTab (0);
	// Tab 1 is clicked twice, so clicking the selected tab keeps it selected.
	for (int clicked : {2, 1, 1, 0})
	{
		CPoint p = view->getTab (clicked)->getViewSize ().getCenter ();
		p.x += 5; // clear of the overlap with the left neighbour
		CButtonState left (kLButton);
		view->onMouseDown (p, left);
		view->onMouseUp (p, left);
		EXPECT_EQ (view->getCurrentIndex (), clicked);
		for (int k = 0; k < 3; ++k)
		{
			EXPECT_EQ (pages[static_cast<size_t> (k)]->isVisible (), k == clicked);
			// The selected tab's value is 1 and the others' 0.
			EXPECT_EQ (view->getTab (k)->getValue (), k == clicked ? 1.f : 0.f);
		}
	}
	view->selectTab (7);
	view->selectTab (-1);
	// Indices 7 and −1 lie outside the three tabs and leave tab 0 selected.
	EXPECT_EQ (view->getCurrentIndex (), 0);
	view->forget ();
}

} // namespace
