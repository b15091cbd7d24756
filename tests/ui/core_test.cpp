// Views, controls, menus and drawing without a window.

#include "ui_fixture.h"

#include <cairo.h>

#include <cstring>

using namespace VSTGUI;

namespace tessaro::xtest {
namespace {

// Keeps the begin and end edit calls that reach the frame's editor as "begin N" and "end N" in
// order, so one vector comparison checks both order and count.
struct EditorRecorder : VSTGUIEditorInterface
{
	void beginEdit (int32_t index) override { gestures.push_back ("begin " + std::to_string (index)); }
	void endEdit (int32_t index) override { gestures.push_back ("end " + std::to_string (index)); }
	std::vector<std::string> gestures;
};

// A view that records the mouse and answers with a fixed result.
class ProbeView : public CView
{
public:
	// Only the answer to a press is set per instance; moves and releases always report handled. A
	// view built with kMouseEventNotHandled lets a click go on to the views beneath it.
	ProbeView (const CRect& r, CMouseEventResult answer = kMouseEventHandled) : CView (r), answer (answer) {}
	CMouseEventResult onMouseDown (CPoint& where, const CButtonState& buttons) override
	{
		downs.push_back (where);
		return answer;
	}
	CMouseEventResult onMouseMoved (CPoint& where, const CButtonState& buttons) override
	{
		moves.push_back (where);
		return kMouseEventHandled;
	}
	CMouseEventResult onMouseUp (CPoint& where, const CButtonState& buttons) override
	{
		ups.push_back (where);
		return kMouseEventHandled;
	}
	std::vector<CPoint> downs, moves, ups;
	CMouseEventResult answer;
};

TEST (Geometry, RectangleOperations)
{
	CRect r (10, 20, 110, 70);
	EXPECT_EQ (r.getWidth (), 100);
	EXPECT_TRUE (r.pointInside (CPoint (10, 20)));
	EXPECT_FALSE (r.pointInside (CPoint (110, 20)));
	CRect b (r);
	// bound intersects in place, keeping x 50..110 and y 20..40 here.
	b.bound (CRect (50, 0, 200, 40));
	EXPECT_EQ (b, CRect (50, 20, 110, 40));
	CRect none (r);
	none.bound (CRect (500, 500, 600, 600));
	EXPECT_TRUE (none.isEmpty ());
	CRect u (r);
	u.unite (CRect (0, 0, 5, 5));
	EXPECT_EQ (u, CRect (0, 0, 110, 70));
}

TEST (Geometry, TransformComposesAndInverts)
{
	// The scale applies first: (5,7) doubles to (10,14), then moves by (30,40) to (40,54). The
	// inverse brings it back to within rounding.
	CGraphicsTransform t = CGraphicsTransform ().translate (30, 40) * CGraphicsTransform ().scale (2, 2);
	CPoint p (5, 7);
	t.transform (p);
	EXPECT_EQ (p, CPoint (40, 54));
	t.inverse ().transform (p);
	EXPECT_NEAR (p.x, 5, 1e-12);
	EXPECT_NEAR (p.y, 7, 1e-12);
}

TEST (Control, ValuesAreClampedAndNormalised)
{
	auto control = makeOwned<CControl> (CRect (0, 0, 10, 10));
	control->setMin (-2.f);
	control->setMax (2.f);
	struct Case
	{
		float value;
		float stored;
		float normalised;
	};
	// With range -2..2 the normalised value is (stored + 2) / 4, so 1 gives 0.75, while 5 and -9
	// are clamped to 2 and -2 first.
	for (auto c : {Case {0.f, 0.f, 0.5f}, Case {5.f, 2.f, 1.f}, Case {-9.f, -2.f, 0.f}, Case {1.f, 1.f, 0.75f}})
	{
		control->setValue (c.value);
		EXPECT_FLOAT_EQ (control->getValue (), c.stored) << c.value;
		EXPECT_FLOAT_EQ (control->getValueNormalized (), c.normalised) << c.value;
	}
	// Normalised input is clamped too, so 1.7 acts as 1. The default stays 0.5 after the range
	// change.
	control->setValueNormalized (1.7f);
	EXPECT_FLOAT_EQ (control->getValue (), 2.f);
	EXPECT_FLOAT_EQ (control->getDefaultValue (), 0.5f);
}

TEST (Control, EditGesturesReachListenerAndEditorOnce)
{
	EditorRecorder editor;
	auto* frame = new CFrame (CRect (0, 0, 100, 100), &editor);
	RecordingListener listener;
	auto* control = new CControl (CRect (0, 0, 10, 10), &listener, 42);
	frame->addView (control);
	// Edits nest: two begins need two ends before isEditing turns false, and the third end is
	// ignored. The editor and the listener each see only the outer pair.
	control->beginEdit ();
	control->beginEdit ();
	control->setValue (0.25f);
	control->valueChanged ();
	control->endEdit ();
	EXPECT_TRUE (control->isEditing ());
	control->endEdit ();
	control->endEdit ();
	EXPECT_FALSE (control->isEditing ());
	EXPECT_EQ (editor.gestures, (std::vector<std::string> {"begin 42", "end 42"}));
	EXPECT_EQ (listener.events, (std::vector<std::string> {"begin 42", "end 42"}));
	ASSERT_EQ (listener.changes.size (), 1u);
	EXPECT_EQ (listener.changes[0], std::make_pair (42, 0.25f));
	frame->close ();
}

TEST (Control, CtrlClickRestoresTheDefaultValue)
{
	RecordingListener listener;
	auto control = makeOwned<CControl> (CRect (0, 0, 10, 10), &listener, 3);
	control->setValue (0.9f);
	// Shift-click is not the reset gesture; control-click restores the default 0.5 and reports it
	// as the only change.
	EXPECT_FALSE (control->checkDefaultValue (CButtonState (kLButton | kShift)));
	EXPECT_FLOAT_EQ (control->getValue (), 0.9f);
	EXPECT_TRUE (control->checkDefaultValue (CButtonState (kLButton | kControl)));
	EXPECT_FLOAT_EQ (control->getValue (), 0.5f);
	EXPECT_EQ (listener.changes.size (), 1u);
}

TEST (Container, OwnsChildrenAndKeepsTheirOrder)
{
	auto container = makeOwned<CViewContainer> (CRect (0, 0, 100, 100));
	auto* a = new CView (CRect (0, 0, 50, 50));
	auto* b = new CView (CRect (25, 25, 75, 75));
	// The counts are watch's reference plus the container's: 2 while a is a child and 1 after
	// removal, so watch keeps a alive once the container lets go.
	SharedPointer<CView> watch (a);
	container->addView (a);
	container->addView (b);
	EXPECT_EQ (a->getNbReference (), 2);
	// Of overlapping children the one added last is found first; moving b to z-order 0 puts it
	// under a.
	EXPECT_EQ (container->getViewAt (CPoint (30, 30)), b);
	container->changeViewZOrder (b, 0);
	EXPECT_EQ (container->getViewAt (CPoint (30, 30)), a);
	// A view that already has a parent is refused, even by that same parent.
	EXPECT_FALSE (container->addView (a)) << "a view has one parent";
	container->removeView (a);
	EXPECT_EQ (a->getNbReference (), 1);
	EXPECT_FALSE (a->isAttached ());
	EXPECT_EQ (container->getNbViews (), 1u);
}

TEST (Container, MousePositionsArriveInTheParentsCoordinates)
{
	auto* frame = new CFrame (CRect (0, 0, 400, 300), nullptr);
	auto* outer = new CViewContainer (CRect (100, 50, 300, 250));
	auto* inner = new CViewContainer (CRect (20, 30, 180, 180));
	auto* probe = new ProbeView (CRect (10, 10, 60, 60));
	auto* below = new ProbeView (CRect (0, 0, 160, 150));
	auto* passing = new ProbeView (CRect (0, 0, 160, 150), kMouseEventNotHandled);
	frame->addView (outer);
	outer->addView (inner);
	inner->addView (below);
	inner->addView (probe);
	inner->addView (passing);

	// A click at window (140, 95) is (40, 45) in `outer`, (20, 15) in `inner`.
	frame->platformOnMouseDown (CPoint (140, 95), kLButton);
	// passing is topmost and sees the click first; declining it sends the click on to probe, which
	// takes it, so below gets nothing. probe receives (20,15), which is in inner's coordinates,
	// not its own.
	ASSERT_EQ (probe->downs.size (), 1u);
	EXPECT_EQ (probe->downs[0], CPoint (20, 15));
	EXPECT_EQ (passing->downs.size (), 1u) << "the top view saw the click and passed it on";
	EXPECT_TRUE (below->downs.empty ());

	// The view that took the press gets the moves and the release, even outside itself.
	frame->platformOnMouseMoved (CPoint (390, 290), kLButton);
	frame->platformOnMouseUp (CPoint (390, 290), kLButton);
	ASSERT_EQ (probe->moves.size (), 1u);
	// Although the pointer is outside probe, (390,290) still reaches it as (390 - 120, 290 - 80) =
	// (270,210).
	EXPECT_EQ (probe->moves[0], CPoint (270, 210));
	EXPECT_EQ (probe->ups.size (), 1u);

	// With zoom 2 the window pixels halve.
	frame->setZoom (2.);
	// Window points are divided by the zoom first: (280,190) becomes (140,95) and reaches probe as
	// (20,15) again.
	EXPECT_EQ (frame->getWidth (), 800);
	frame->platformOnMouseDown (CPoint (280, 190), kLButton);
	ASSERT_EQ (probe->downs.size (), 2u);
	EXPECT_EQ (probe->downs[1], CPoint (20, 15));
	frame->platformOnMouseUp (CPoint (280, 190), kLButton);

	CPoint global (10, 10);
	probe->localToFrame (global);
	// (10,10) is taken in the coordinates of probe's view size, shifted by inner's 20,30 and
	// outer's 100,50, then doubled: 2 * 130 = 260 and 2 * 90 = 180.
	EXPECT_EQ (global, CPoint (2 * (100 + 20 + 10), 2 * (50 + 30 + 10)));
	CRect r = probe->getViewSize ();
	probe->getGlobalTransform ().transform (r);
	EXPECT_EQ (r, CRect (260, 180, 360, 280));
	frame->close ();
}

TEST (OptionMenu, EntriesSeparatorsAndCurrentIndex)
{
	auto menu = makeOwned<COptionMenu> (CRect (0, 0, 90, 20), nullptr, 7);
	menu->addEntry ("Load");
	menu->addEntry ("Save As");
	menu->addSeparator ();
	menu->addEntry ("Preset A");
	auto* sub = new COptionMenu ();
	sub->addEntry ("Inner");
	menu->addEntry (sub, "Folder");
	sub->forget ();
	// Indices count every entry: 0 Load, 1 Save As, 2 separator, 3 Preset A, 4 Folder. The menu
	// keeps sub alive after the forget above.
	EXPECT_EQ (menu->getNbEntries (), 5);
	EXPECT_TRUE (menu->getEntry (2)->isSeparator ());
	EXPECT_EQ (menu->getSubMenu (4), sub);
	EXPECT_TRUE (menu->setCurrent (3));
	// getCurrentIndex(true) counts separators, as setCurrent(3) did; the default skips them and
	// answers 2.
	EXPECT_EQ (menu->getCurrentIndex (true), 3);
	EXPECT_EQ (menu->getCurrentIndex (), 2) << "separators not counted";
	// With false, the index skips separators, so 3 lands on Folder, which is entry 4.
	EXPECT_TRUE (menu->setCurrent (3, false));
	EXPECT_EQ (menu->getCurrentIndex (true), 4);
	EXPECT_STREQ (menu->getCurrent ()->getTitle (), "Folder");
	EXPECT_FALSE (menu->setCurrent (9));
	EXPECT_TRUE (menu->checkEntryAlone (3));
	EXPECT_TRUE (menu->isCheckEntry (3));
	EXPECT_FALSE (menu->isCheckEntry (0));
	menu->removeAllEntry ();
	EXPECT_EQ (menu->getNbEntries (), 0);
	EXPECT_EQ (menu->getCurrent (), nullptr);
}

TEST (OptionMenu, NormalisedValuesPickTheNearestEntry)
{
	auto menu = makeOwned<COptionMenu> (CRect (0, 0, 90, 20), nullptr, 1);
	for (int i = 0; i < 19; ++i)
		menu->addEntry (("Entry " + std::to_string (i)).c_str ());
	for (int i = 0; i < 19; ++i)
	{
		// With 19 entries, i / 18 selects entry i and reads back as i / 18, despite the rounding
		// from the float cast.
		menu->setValueNormalized (static_cast<float> (static_cast<double> (i) / 18.));
		EXPECT_EQ (menu->getCurrentIndex (), i);
		EXPECT_NEAR (menu->getValueNormalized (), i / 18., 1e-6);
	}
	menu->getEntry (5)->setEnabled (false);
	EXPECT_FALSE (menu->getEntry (5)->isEnabled ());
	// 40 lies past the last index 18, so the current entry stays where it was.
	menu->setValue (40.f);
	EXPECT_EQ (menu->getCurrentIndex (), 18) << "out-of-range values are ignored";
}

TEST (TextEdit, KeysEditTheTextAsUtf8)
{
	auto* frame = new CFrame (CRect (0, 0, 200, 50), nullptr);
	RecordingListener listener;
	auto* edit = new CTextEdit (CRect (0, 0, 200, 30), &listener, 9, "Warm");
	frame->addView (edit);
	// takeFocus selects all of "Warm", so the first key replaces it.
	edit->takeFocus ();
	ASSERT_TRUE (edit->hasFocus ());
	EXPECT_EQ (frame->getFocusView (), edit);
	auto key = [&] (int32_t character, uint8_t virt = 0) {
		VstKeyCode code;
		code.character = character;
		code.virt = virt;
		return frame->platformOnKeyDown (code);
	};
	EXPECT_TRUE (key ('P'));
	EXPECT_EQ (edit->getText (), "P") << "the whole text is selected when the edit starts";
	// Code points are stored as UTF-8, two bytes for this one and three for the next; Backspace
	// and Left move by whole characters.
	key (0x00E9);
	key (0x20AC);
	EXPECT_EQ (edit->getText (), "P\xC3\xA9\xE2\x82\xAC");
	key (0, VKEY_BACK);
	EXPECT_EQ (edit->getText (), "P\xC3\xA9");
	key (0, VKEY_LEFT);
	key ('x');
	EXPECT_EQ (edit->getText (), "Px\xC3\xA9");
	key (0, VKEY_HOME);
	key (0, VKEY_DELETE);
	EXPECT_EQ (edit->getText (), "x\xC3\xA9");
	// Nothing is reported while editing; Return ends the edit and reports the text once.
	EXPECT_TRUE (listener.changes.empty ());
	key (0, VKEY_RETURN);
	EXPECT_FALSE (edit->hasFocus ());
	EXPECT_EQ (edit->getText (), "x\xC3\xA9");
	EXPECT_EQ (listener.changes.size (), 1u);

	edit->takeFocus ();
	key ('Z');
	key (0, VKEY_ESCAPE);
	EXPECT_EQ (edit->getText (), "x\xC3\xA9") << "Escape restores the text";
	EXPECT_EQ (listener.changes.size (), 1u);
	EXPECT_EQ (frame->getFocusView (), nullptr);
	frame->close ();
}

// Reads one pixel from the cairo image surface behind the context, in device pixels, so at scale 2
// each drawing unit spans two of them. flush writes pending drawing first. The word is read in
// native order, which puts alpha in the top byte for cairo's 32-bit formats. Bounds are not
// checked.
uint32_t pixelAt (COffscreenContext& context, int x, int y)
{
	auto* surface = cairo_get_target (static_cast<cairo_t*> (context.getCairoContext ()));
	cairo_surface_flush (surface);
	auto* data = cairo_image_surface_get_data (surface);
	int stride = cairo_image_surface_get_stride (surface);
	uint32_t p;
	std::memcpy (&p, data + y * stride + x * 4, 4);
	return p;
}

TEST (Drawing, ShapesClipAndAlphaOnAnOffscreenBitmap)
{
	auto context = COffscreenContext::create (CPoint (100, 100), 2.);
	ASSERT_TRUE (context);
	EXPECT_EQ (context->getBitmap ()->getWidth (), 100);
	EXPECT_EQ (context->getBitmap ()->getPlatformBitmap ()->getSize ().x, 200);
	context->beginDraw ();
	context->setFillColor (CColor (255, 0, 0));
	context->drawRect (CRect (0, 0, 50, 50), kDrawFilled);
	context->saveGlobalState ();
	context->setClipRect (CRect (50, 0, 60, 100));
	context->setFillColor (CColor (0, 255, 0));
	context->drawRect (CRect (50, 0, 100, 50), kDrawFilled);
	context->restoreGlobalState ();
	context->setGlobalAlpha (0.5f);
	context->setFillColor (CColor (0, 0, 255));
	context->drawEllipse (CRect (0, 50, 50, 100), kDrawFilled);
	context->setGlobalAlpha (1.f);
	context->setDrawMode (kAntiAliasing);
	context->setFrameColor (CColor (255, 255, 255));
	context->setLineWidth (4);
	context->drawArc (CRect (50, 50, 100, 100), 0.f, 90.f, kDrawStroked);
	context->endDraw ();

	struct Probe
	{
		int x, y;
		uint32_t expected;
	};
	// Probes are in device pixels, so halve each for drawing units: (25,25) red, (55,25) green
	// inside the clip, (75,25) clipped away, (25,75) half-alpha blue, (2,98) outside the ellipse,
	// two points on the 0 to 90 degree arc, and (75,50.5) off it.
	for (auto p : {Probe {50, 50, 0xFFFF0000}, Probe {110, 50, 0xFF00FF00}, Probe {150, 50, 0},
	               Probe {50, 150, 0x80000080}, Probe {4, 196, 0}, Probe {150, 199, 0xFFFFFFFF},
	               Probe {199, 150, 0xFFFFFFFF}, Probe {150, 101, 0}})
	{
		uint32_t got = pixelAt (*context, p.x, p.y);
		// Premultiplied ARGB; half-transparent blue is 0x80 alpha with blue 0x80.
		EXPECT_NEAR ((got >> 24) & 0xFF, (p.expected >> 24) & 0xFF, 2) << p.x << "," << p.y;
		EXPECT_NEAR (got & 0xFF, p.expected & 0xFF, 2) << p.x << "," << p.y;
		EXPECT_NEAR ((got >> 16) & 0xFF, (p.expected >> 16) & 0xFF, 2) << p.x << "," << p.y;
	}
}

TEST (Drawing, TextAppearsInTheRequestedFonts)
{
	// The last family does not exist, yet each family must give text wider than 30 units and more
	// than 80 pixels with alpha over 128.
	for (const char* family : {"Tahoma", "Cubano", "Arial", "NoSuchFamilyAtAll"})
	{
		CFontDesc font (family, 16, kBoldFace);
		auto context = COffscreenContext::create (CPoint (200, 40));
		context->setFont (&font);
		context->setFontColor (CColor (255, 255, 255));
		context->drawString ("Tessaro", CRect (0, 0, 200, 40), kLeftText);
		EXPECT_GT (context->getStringWidth ("Tessaro"), 30.) << family;
		int lit = 0;
		for (int y = 0; y < 40; ++y)
			for (int x = 0; x < 200; ++x)
				lit += ((pixelAt (*context, x, y) >> 24) & 0xFF) > 128;
		EXPECT_GT (lit, 80) << family << ": a close installed face takes the place of a missing one";
	}
}

TEST (Bitmap, DrawingPicksTheResolutionForTheZoom)
{
	auto bitmap = createTestBitmap (outputFolder ());
	ASSERT_TRUE (bitmap->isLoaded ());
	EXPECT_EQ (bitmap->getWidth (), 24);
	EXPECT_EQ (bitmap->getNumPlatformBitmaps (), 3u);
	struct Case
	{
		double scale;
		uint32_t colour;
	};
	// Scale 1 draws red, 1.25 and 1.5 draw green, and 1.75 and above draw blue, so each context
	// scale is served by one of the three platform bitmaps. The mask drops alpha.
	for (auto c : {Case {1., 0xFF0000}, Case {1.25, 0x00FF00}, Case {1.5, 0x00FF00}, Case {1.75, 0x0000FF},
	               Case {2., 0x0000FF}, Case {3., 0x0000FF}})
	{
		auto context = COffscreenContext::create (CPoint (24, 24), c.scale);
		bitmap->draw (context, CRect (0, 0, 24, 24));
		EXPECT_EQ (pixelAt (*context, 5, 5) & 0xFFFFFF, c.colour) << c.scale;
	}
	auto missing = makeOwned<CBitmap> (CResourceDescription ("nobitmap"));
	EXPECT_FALSE (missing->isLoaded ());
	EXPECT_EQ (missing->getWidth (), 0);
	auto other = makeOwned<CBitmap> (CResourceDescription ("swatch.png"));
	// A platform bitmap whose scale factor the bitmap already holds is refused.
	EXPECT_FALSE (bitmap->addBitmap (other->getPlatformBitmap ())) << "same scale factor twice";
}

TEST (Drawing, FrameRendersIntoAnOffscreenAtItsZoom)
{
	auto* frame = new CFrame (CRect (0, 0, 760, 470), nullptr);
	frame->addView (createGallery (nullptr, nullptr));
	frame->setZoom (2.);
	// 1520 by 940 is 760 by 470 at zoom 2. The context has scale 1, so the frame's zoom alone
	// doubles the drawing.
	auto context = COffscreenContext::create (CPoint (1520, 940), 1.);
	context->beginDraw ();
	frame->draw (context);
	context->endDraw ();
	auto* platform = context->getBitmap ()->getPlatformBitmap ();
	// Marking the pixels as scale 2 makes the bitmap report 760 logical units; pixel (60,60) is
	// (30,30) unzoomed.
	platform->setScaleFactor (2.);
	EXPECT_EQ (context->getBitmap ()->getWidth (), 760);
	// The top bar's face colour at (30, 30) unzoomed.
	EXPECT_EQ (pixelAt (*context, 60, 60) & 0xFFFFFF, 0x373741u);
	frame->close ();
}

} // namespace
} // namespace tessaro::xtest
