// The frame in a real X window: embedding, zoom, redraw, mouse, menus and text entry, driven
// through the X test extension.

#include "ui_fixture.h"

#include <xkbcommon/xkbcommon-keysyms.h>

using namespace VSTGUI;

namespace tessaro::xtest {
namespace {

// Tests a VSTGUI frame embedded in a real X host window, driving it with synthetic X input.
// WindowTest builds a small view tree, opens it through the fixture, and registers a mouse
// observer on the frame and a text listener on the field; closeFrame undoes the text registration
// before the base teardown runs. Each test sends input through `input`, waits with `settle` or
// `loop->runUntil`, and then checks three things: the views' own state, the recording listener and
// observer, and what the X server reports about windows (children, geometry, properties, popups
// and focus). Menus are followed through the platform frame's open menu level count and its item
// rectangles.
struct Observer : IMouseObserver
{
	// Keeps every view the frame reports as entered or left; ObserverCanTakeTheClick searches
	// these lists for the knob.
	void onMouseEntered (CView* view, CFrame* frame) override { entered.push_back (view); }
	void onMouseExited (CView* view, CFrame* frame) override { exited.push_back (view); }
	// Moves are never claimed, so they still reach the views under the pointer.
	CMouseEventResult onMouseMoved (CFrame* frame, const CPoint& where, const CButtonState& buttons) override
	{
		return kMouseEventNotHandled;
	}
	// Every down is recorded in frame coordinates, even when it is not swallowed. When `swallow`
	// is true the frame stops dispatch here, so the view under the pointer never sees the click.
	CMouseEventResult onMouseDown (CFrame* frame, const CPoint& where, const CButtonState& buttons) override
	{
		downs.emplace_back (where, buttons);
		return swallow ? kMouseEventHandled : kMouseEventNotHandled;
	}
	std::vector<std::pair<CPoint, CButtonState>> downs;
	std::vector<CView*> entered, exited;
	bool swallow {false};
};

// Counts focus gains and losses. On each loss it copies the field's text, so `lastText` holds what
// the field showed after a commit or a cancel.
struct TextListener : ITextEditListener
{
	void onTextEditPlatformControlTookFocus (CTextEdit*) override { ++took; }
	void onTextEditPlatformControlLostFocus (CTextEdit* edit) override
	{
		++lost;
		lastText = edit->getText ().getString ();
	}
	int took {0};
	int lost {0};
	std::string lastText;
};

// Claims every mouse down and counts it; ModalViewGetsTheMouseAlone uses it as the modal view.
struct ProbeContainer : CViewContainer
{
	using CViewContainer::CViewContainer;
	CMouseEventResult onMouseDown (CPoint& where, const CButtonState& buttons) override
	{
		++downs;
		return kMouseEventHandled;
	}
	int downs {0};
};

class WindowTest : public FrameTest
{
protected:
	// A small frame: a knob, a menu with a sub-menu and a disabled entry, a text field.
	void openSmallFrame (double zoom = 1.)
	{
		auto* root = new CViewContainer (CRect (0, 0, 400, 300));
		root->setBackgroundColor (CColor (30, 30, 30));
		auto* panel = new CViewContainer (CRect (20, 40, 380, 280));
		panel->setBackgroundColor (CColor (60, 60, 70));
		root->addView (panel);
		// The panel starts at (20, 40), so the knob covers (50, 60)-(100, 110) in frame
		// coordinates. Tag 178 is the number the listener reports, as in "begin 178".
		knob = new GalleryKnob (CRect (30, 20, 80, 70), &listener, 178);
		knob->setValue (0.5f);
		panel->addView (knob);
		// Entries end up as 0 NO FX, 1 REVERB, 2 DELAY, 3 separator and 4 Folder; the tests click
		// items by these indices.
		menu = new COptionMenu (CRect (120, 30, 220, 50), &listener, 2);
		for (const char* entry : {"NO FX", "REVERB", "DELAY"})
			menu->addEntry (entry);
		menu->addSeparator ();
		auto* sub = new COptionMenu ();
		sub->addEntry ("Inner A");
		sub->addEntry ("Inner B");
		// The menu keeps its own reference to the sub-menu, so the local one is given up right
		// after.
		menu->addEntry (sub, "Folder");
		sub->forget ();
		// Disables DELAY, index 2, which SubMenusDisabledEntriesAndDismissal tries to choose.
		menu->getEntry (2)->setEnabled (false);
		menu->setBackColor (CColor (0, 174, 239, 96));
		panel->addView (menu);
		// Tag 16384 is the value TextEntryTakesFocusCommitsAndCancels expects in the listener's
		// last change.
		edit = new CTextEdit (CRect (30, 120, 230, 150), &listener, 16384, "Warm");
		edit->registerTextEditListener (&textListener);
		panel->addView (edit);
		openFrame (root, CRect (0, 0, 400, 300), zoom);
		// Registered after openFrame because it needs the frame that openFrame set up.
		frame->registerMouseObserver (&observer);
	}

	// Unregisters from the field while it still exists, then clears the view pointers so that no
	// test reaches views the base teardown has released.
	void closeFrame () override
	{
		if (edit)
			edit->unregisterTextEditListener (&textListener);
		edit = nullptr;
		knob = nullptr;
		menu = nullptr;
		FrameTest::closeFrame ();
	}

	// Centre of a view in frame coordinates.
	CPoint centreOf (CView* view)
	{
		CRect r = view->getViewSize ();
		// The global transform includes the frame's zoom. Dividing by the zoom gives the unzoomed
		// frame point that clickAt expects: at zoom 1.5 the menu's centre maps to (285, 120) and
		// comes back as (190, 80).
		view->getGlobalTransform ().transform (r);
		return CPoint (r.getCenter ().x / frame->getZoom (), r.getCenter ().y / frame->getZoom ());
	}

	void rootCentreOfMenuItem (int level, int index, int& x, int& y)
	{
		CRect r;
		// Level 0 is the top menu and level 1 its open sub-menu. If the assertion fails it returns
		// early and leaves x and y unset.
		ASSERT_TRUE (frame->getPlatformFrame ()->getMenuItemRect (level, index, r));
		x = static_cast<int> (r.getCenter ().x);
		y = static_cast<int> (r.getCenter ().y);
	}

	bool waitForMenus (int count)
	{
		// Returns false if the number of open menu levels does not reach `count` before the
		// timeout.
		return loop->runUntil ([&] { return frame->getPlatformFrame ()->getMenuLevelCount () == count; }, 2000);
	}

	RecordingListener listener;
	TextListener textListener;
	Observer observer;
	GalleryKnob* knob {nullptr};
	COptionMenu* menu {nullptr};
	CTextEdit* edit {nullptr};
};

TEST_F (WindowTest, EmbedsAChildWindowWithXEmbedInfoAndFollowsZoom)
{
	openSmallFrame ();
	auto children = host->children ();
	ASSERT_EQ (children.size (), 1u);
	EXPECT_EQ (children[0], frame->getX11Window ());
	// Under the XEmbed protocol this is version 0 with the mapped flag set.
	EXPECT_EQ (host->property (children[0], "_XEMBED_INFO"), (std::vector<uint32_t> {0, 1}));
	for (double zoom : {0.75, 1.5, 2.0})
	{
		frame->setZoom (zoom);
		settle (30);
		int x, y, w, h;
		ASSERT_TRUE (host->geometry (frame->getX11Window (), x, y, w, h));
		// At zoom 0.75 the window must be 300 x 225, and at 2.0 it must be 800 x 600.
		EXPECT_EQ (w, static_cast<int> (std::round (400 * zoom)));
		EXPECT_EQ (h, static_cast<int> (std::round (300 * zoom)));
	}
	int resizedWidth = 0, resizedHeight = 0;
	// The handler is expected to receive the host's new size unchanged, 500 x 420.
	frame->setParentResizeHandler ([&] (int w, int h) {
		resizedWidth = w;
		resizedHeight = h;
	});
	host->resize (500, 420);
	ASSERT_TRUE (loop->runUntil ([&] { return resizedWidth == 500; }));
	EXPECT_EQ (resizedHeight, 420);
	// Closing the frame must destroy its X window, so the host ends up with no children.
	closeFrame ();
	host->sync ();
	EXPECT_TRUE (host->children ().empty ());
}

TEST_F (WindowTest, RedrawsOnlyWhatChanged)
{
	// At zoom 2 every frame coordinate doubles, which is why the dirty rectangle below is the
	// knob's (50, 60)-(100, 110) scaled to device pixels.
	openSmallFrame (2.);
	EXPECT_TRUE (frame->getDirtyRegion ().isEmpty ());
	Image before = screenshot ("redraw_before");
	knob->setValue (0.9f);
	knob->invalid ();
	CRect dirty = frame->getDirtyRegion ();
	EXPECT_EQ (dirty, CRect (2 * 50, 2 * 60, 2 * 100, 2 * 110));
	settle ();
	// After the redraw completes the dirty region is empty again.
	EXPECT_TRUE (frame->getDirtyRegion ().isEmpty ());
	Image after = screenshot ("redraw_after");
	ASSERT_EQ (before.width, after.width);
	int changedOutside = 0, changedInside = 0;
	// Each pixel that differs between the two shots is counted inside or outside the knob's dirty
	// rectangle; all of them must be inside.
	for (int y = 0; y < after.height; ++y)
		for (int x = 0; x < after.width; ++x)
			if (before.at (x, y) != after.at (x, y))
				(dirty.pointInside (CPoint (x, y)) ? changedInside : changedOutside)++;
	EXPECT_GT (changedInside, 20);
	EXPECT_EQ (changedOutside, 0);
}

TEST_F (WindowTest, MouseReachesViewsInTheirCoordinatesAtEveryZoom)
{
	for (double zoom : {1.0, 2.0})
	{
		SCOPED_TRACE (zoom);
		openSmallFrame (zoom);
		// Clicks frame point (60, 70). The knob receives it in its parent's coordinates, (60 - 20,
		// 70 - 40) = (40, 30), while the observer sees the frame point.
		clickAt (20 + 40, 40 + 30);
		ASSERT_EQ (knob->downCount, 1);
		EXPECT_NEAR (knob->lastDownPoint.x, 40, 1);
		EXPECT_NEAR (knob->lastDownPoint.y, 30, 1);
		EXPECT_EQ (knob->lastDownButtons.getButtonState (), kLButton);
		ASSERT_EQ (observer.downs.size (), 1u);
		EXPECT_NEAR (observer.downs[0].first.x, 60, 1) << "observers see frame coordinates";

		// A quick second click is a double click: the knob goes back to its default.
		knob->setValue (0.9f);
		settle (450); // the first click is too long ago to pair with the next
		int rx, ry;
		rootPoint (60, 70, rx, ry);
		// The knob's value starts at 0.5, so setting it to 0.9 first shows that the double click
		// really reset it.
		input.doubleClick (rx, ry);
		settle (30);
		EXPECT_TRUE (knob->lastDownButtons.isDoubleClick ());
		EXPECT_FLOAT_EQ (knob->getValue (), 0.5f);

		// Right button with Shift held.
		input.keyDown (XKB_KEY_Shift_L);
		// Button 3 is the right mouse button in X.
		clickAt (60, 70, 3);
		input.keyUp (XKB_KEY_Shift_L);
		EXPECT_EQ (knob->lastDownButtons.getButtonState (), kRButton);
		EXPECT_EQ (knob->lastDownButtons.getModifierState (), kShift);
		closeFrame ();
		// The observer outlives each frame, so its recorded downs are cleared; the knob is rebuilt
		// on each pass, so its count starts fresh.
		observer.downs.clear ();
	}
}

TEST_F (WindowTest, DragsAndWheelEditTheKnobWithGestures)
{
	openSmallFrame (2.);
	int fx, fy, tx, ty;
	rootPoint (60, 70, fx, fy);
	// The drag target lies 32 unzoomed pixels above the start. rootPoint maps both points through
	// the zoom to root pixels.
	rootPoint (60, 70 - 32, tx, ty);
	listener.events.clear ();
	// Moves in 8 steps, so the knob sees intermediate moves between its begin and end edits.
	input.drag (fx, fy, tx, ty, 8);
	settle (30);
	// 32 unzoomed pixels up at 1/128 per pixel.
	EXPECT_NEAR (knob->getValue (), 0.75f, 0.01f);
	EXPECT_EQ (listener.events, (std::vector<std::string> {"begin 178", "end 178"}));
	EXPECT_FALSE (listener.changes.empty ());
	// Two wheel steps raise the value from 0.75 to 0.85, that is 0.05 per step.
	input.wheel (fx, fy, 2);
	settle (30);
	EXPECT_NEAR (knob->getValue (), 0.85f, 0.01f);
}

TEST_F (WindowTest, ObserverCanTakeTheClick)
{
	openSmallFrame ();
	observer.swallow = true;
	clickAt (60, 70);
	EXPECT_EQ (observer.downs.size (), 1u);
	EXPECT_EQ (knob->downCount, 0);
	observer.swallow = false;
	int rx, ry;
	rootPoint (60, 70, rx, ry);
	// Moving onto the knob must report it as entered. Point (390, 290) is outside the panel, so
	// moving there must report the knob as exited.
	input.moveTo (rx, ry);
	settle (30);
	EXPECT_NE (std::find (observer.entered.begin (), observer.entered.end (), knob), observer.entered.end ());
	rootPoint (390, 290, rx, ry);
	input.moveTo (rx, ry);
	settle (30);
	EXPECT_NE (std::find (observer.exited.begin (), observer.exited.end (), knob), observer.exited.end ());
}

TEST_F (WindowTest, MenuOpensBelowItsControlAndReportsTheChoice)
{
	openSmallFrame (1.5);
	// The zoom is 1.5, so centreOf is needed to turn the menu's zoomed position back into frame
	// coordinates.
	CPoint c = centreOf (menu);
	clickAt (c.x, c.y);
	ASSERT_TRUE (waitForMenus (1));
	auto popups = host->popupWindows ();
	ASSERT_EQ (popups.size (), 1u);
	int mx, my, mw, mh;
	ASSERT_TRUE (host->geometry (popups[0], mx, my, mw, mh));
	int bx, by;
	// (140, 90) is the control's bottom-left corner in frame coordinates. The popup's top-left
	// must land there, within one pixel.
	rootPoint (20 + 120, 40 + 50, bx, by);
	EXPECT_NEAR (mx, bx, 1);
	EXPECT_NEAR (my, by, 1);
	screenshot ("menu_open");
	Image menuShot = host->captureRoot (mx, my, mw, mh);
	menuShot.savePng (outputFolder () + "/menu_window.png");

	int ix, iy;
	// Chooses REVERB, item 1. The listener must see one change carrying the menu's tag 2, and the
	// menu itself must be reported with index 1.
	rootCentreOfMenuItem (0, 1, ix, iy);
	input.click (ix, iy);
	ASSERT_TRUE (waitForMenus (0));
	host->sync ();
	EXPECT_TRUE (host->popupWindows ().empty ());
	ASSERT_EQ (listener.changes.size (), 1u);
	EXPECT_EQ (listener.changes[0].first, 2);
	EXPECT_EQ (menu->getCurrentIndex (), 1);
	int32_t index;
	EXPECT_EQ (menu->getLastItemMenu (index), menu);
	EXPECT_EQ (index, 1);
}

TEST_F (WindowTest, SubMenusDisabledEntriesAndDismissal)
{
	openSmallFrame ();
	CPoint c = centreOf (menu);
	clickAt (c.x, c.y);
	ASSERT_TRUE (waitForMenus (1));

	// A disabled entry cannot be chosen; the menu stays.
	int ix, iy;
	// DELAY is disabled, so this click must leave the menu open and report nothing.
	rootCentreOfMenuItem (0, 2, ix, iy);
	input.click (ix, iy);
	settle (30);
	EXPECT_EQ (frame->getPlatformFrame ()->getMenuLevelCount (), 1);
	EXPECT_TRUE (listener.changes.empty ());

	// Hovering the folder opens its sub-menu beside it; choosing there reports the sub-menu.
	rootCentreOfMenuItem (0, 4, ix, iy);
	// Item 4 is Folder, since index 3 is the separator. Hovering it alone must open level 2.
	input.moveTo (ix, iy);
	ASSERT_TRUE (waitForMenus (2));
	CRect folderRect, innerRect;
	frame->getPlatformFrame ()->getMenuItemRect (0, 4, folderRect);
	frame->getPlatformFrame ()->getMenuItemRect (1, 0, innerRect);
	// The sub-menu's first item must start at or beside the folder's right edge, with one pixel of
	// slack.
	EXPECT_GE (innerRect.left, folderRect.right - 1);
	// Chooses Inner B. The change is reported with the sub-menu and index 1, not with the top
	// menu.
	rootCentreOfMenuItem (1, 1, ix, iy);
	input.moveTo (ix, iy);
	input.click (ix, iy);
	ASSERT_TRUE (waitForMenus (0));
	ASSERT_EQ (listener.changes.size (), 1u);
	int32_t index = -1;
	COptionMenu* chosenIn = menu->getLastItemMenu (index);
	EXPECT_EQ (chosenIn, menu->getSubMenu (4));
	EXPECT_EQ (index, 1);
	EXPECT_EQ (menu->getCurrentIndex (), -1) << "the top menu keeps its entry";

	// A click outside closes the menu without a choice; so does Escape.
	clickAt (c.x, c.y);
	ASSERT_TRUE (waitForMenus (1));
	// (380, 10) is outside both the menu and the popup.
	clickAt (380, 10);
	ASSERT_TRUE (waitForMenus (0));
	clickAt (c.x, c.y);
	ASSERT_TRUE (waitForMenus (1));
	input.tapKey (XKB_KEY_Escape);
	ASSERT_TRUE (waitForMenus (0));
	EXPECT_EQ (listener.changes.size (), 1u);
	host->sync ();
	EXPECT_TRUE (host->popupWindows ().empty ());
}

TEST_F (WindowTest, MenuNearTheScreenEdgeStaysFullyVisible)
{
	auto* root = new CViewContainer (CRect (0, 0, 200, 100));
	auto* bottomMenu = new COptionMenu (CRect (100, 80, 200, 100), &listener, 5);
	for (int i = 0; i < 12; ++i)
		bottomMenu->addEntry (("Entry with a long title " + std::to_string (i)).c_str ());
	root->addView (bottomMenu);
	// The host window is placed so that its bottom-right corner meets a 1920 x 1200 screen corner.
	// This test sets up the host and frame itself instead of calling openSmallFrame.
	host = std::make_unique<HostWindow> (200, 100, 1920 - 200, 1200 - 100);
	frame = new CFrame (CRect (0, 0, 200, 100), nullptr);
	frame->addView (root);
	ASSERT_TRUE (frame->open (host->handle ()));
	settle ();
	// Opens the bottom menu, whose control covers frame rows 80-100.
	clickAt (150, 90);
	ASSERT_TRUE (waitForMenus (1));
	auto popups = host->popupWindows ();
	ASSERT_EQ (popups.size (), 1u);
	int x, y, w, h;
	ASSERT_TRUE (host->geometry (popups[0], x, y, w, h));
	EXPECT_GE (x, 0);
	EXPECT_GE (y, 0);
	EXPECT_LE (x + w, 1920);
	EXPECT_LE (y + h, 1200);
	// The control's top edge is at root row 1100 + 80 = 1180. A popup bottom below 1181 means it
	// opened upward, with one pixel of slack.
	EXPECT_LT (y + h, 1200 - 100 + 81) << "placed above the control when there is no room below";
	input.tapKey (XKB_KEY_Escape);
	ASSERT_TRUE (waitForMenus (0));
}

TEST_F (WindowTest, TextEntryTakesFocusCommitsAndCancels)
{
	openSmallFrame ();
	CPoint c = centreOf (edit);
	// A click into the field must start editing and give the X keyboard focus to the frame's
	// window.
	clickAt (c.x, c.y);
	ASSERT_TRUE (edit->hasFocus ());
	EXPECT_EQ (textListener.took, 1);
	host->sync ();
	EXPECT_EQ (host->inputFocus (), frame->getX11Window ());
	input.typeText ("Bright Pad!");
	settle (30);
	EXPECT_EQ (edit->getText (), "Bright Pad!");
	screenshot ("text_edit");
	// Return commits, the listener sees the field's tag, and the keyboard focus must move away
	// from the frame window.
	input.tapKey (XKB_KEY_Return);
	settle (30);
	EXPECT_FALSE (edit->hasFocus ());
	host->sync ();
	EXPECT_NE (host->inputFocus (), frame->getX11Window ()) << "the keyboard goes back where it was";
	EXPECT_EQ (textListener.lost, 1);
	EXPECT_EQ (textListener.lastText, "Bright Pad!");
	ASSERT_FALSE (listener.changes.empty ());
	EXPECT_EQ (listener.changes.back ().first, 16384);

	clickAt (c.x, c.y);
	input.typeText ("xyz");
	// Escape drops the typed "xyz" and keeps the committed text, but still counts as a focus loss.
	input.tapKey (XKB_KEY_Escape);
	settle (30);
	EXPECT_EQ (edit->getText (), "Bright Pad!");
	EXPECT_EQ (textListener.lost, 2);

	// A click elsewhere commits.
	clickAt (c.x, c.y);
	// End moves the caret after the existing text, so "2" is appended. (350, 20) lies in the root,
	// outside the panel.
	input.tapKey (XKB_KEY_End);
	input.typeText ("2");
	clickAt (350, 20);
	EXPECT_FALSE (edit->hasFocus ());
	EXPECT_EQ (edit->getText (), "Bright Pad!2");
	EXPECT_EQ (textListener.lost, 3);
}

TEST_F (WindowTest, ModalViewGetsTheMouseAlone)
{
	openSmallFrame ();
	// Placed at frame (200, 200)-(300, 260), so (250, 230) is inside it and the knob's (60, 70) is
	// outside.
	auto* modal = new ProbeContainer (CRect (200, 200, 300, 260));
	// The returned session must be handed back to endModalViewSession to end the modal state.
	auto session = frame->beginModalViewSession (modal);
	ASSERT_TRUE (session.has_value ());
	EXPECT_EQ (frame->getModalView (), modal);
	clickAt (60, 70);
	EXPECT_EQ (knob->downCount, 0);
	clickAt (250, 230);
	EXPECT_EQ (modal->downs, 1);
	EXPECT_TRUE (frame->endModalViewSession (*session));
	EXPECT_EQ (frame->getModalView (), nullptr);
	clickAt (60, 70);
	EXPECT_EQ (knob->downCount, 1);
}

} // namespace
} // namespace tessaro::xtest
