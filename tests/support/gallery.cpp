/*
 * Builds a 760 x 470 view tree of toolkit widgets for rendering and input tests. Custom knobs,
 * rounded panels and a shape view are defined here, and createGallery combines them with labels,
 * option menus, a text edit, a half-transparent container and a hidden container. GalleryKnob
 * turns left-button drags and wheel steps into value changes wrapped in beginEdit/endEdit, so the
 * listener sees complete edits, and it records each mouse-down for tests to inspect.
 * createTestBitmap writes three solid PNGs and joins them into one multi-resolution bitmap, which
 * a caller can pass to createGallery for GalleryShapes to draw.
 */
#include "gallery.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

namespace tessaro::xtest {

using namespace VSTGUI;

GalleryKnob::GalleryKnob (const CRect& size, IControlListener* listener, int32_t tag)
: CControl (size, listener, tag)
{
}

void GalleryKnob::draw (CDrawContext* context)
{
	context->setDrawMode (kAntiAliasing);
	// The body disc sits 2 px inside the view bounds, and the grey ring sits 3 px further in.
	CRect b (size);
	b.inset (2, 2);
	context->setFillColor (CColor (38, 41, 46));
	context->drawEllipse (b, kDrawFilled);
	CRect ring (b);
	ring.inset (3, 3);
	context->setFrameColor (CColor (80, 80, 80));
	context->setLineWidth (2);
	context->drawEllipse (ring, kDrawStroked);
	// A value from 0 to 1 maps to an arc that starts at 145 degrees and sweeps up to 250 degrees.
	// For example, a value of 0.7 gives an end angle of 145 + 175 = 320 degrees.
	double angle = 145. + 250. * getValueNormalized ();
	// The arc stroke scales with the knob: a knob 50 px wide gets a 2 px stroke, and one 40 px
	// wide gets a 1.6 px stroke.
	context->setLineWidth (size.getWidth () / 25.);
	context->setFrameColor (CColor (28, 172, 245));
	context->drawArc (b, 145.f, static_cast<float> (angle), kDrawStroked);
	CPoint c = b.getCenter ();
	double h = b.getWidth () / 2.;
	double rad = angle * M_PI / 180.;
	// The pointer follows the end angle from three quarters of the radius to 1 px past the rim, so
	// it crosses the value arc.
	context->drawLine (CPoint (c.x + 0.75 * h * std::cos (rad), c.y + 0.75 * h * std::sin (rad)),
	                   CPoint (c.x + (h + 1) * std::cos (rad), c.y + (h + 1) * std::sin (rad)));
	// Marks the view clean, so it is not redrawn until invalid() is called again.
	setDirty (false);
}

CMouseEventResult GalleryKnob::onMouseDown (CPoint& where, const CButtonState& buttons)
{
	// Every mouse-down is recorded before any filtering, so tests also see right clicks and double
	// clicks.
	lastDownPoint = where;
	lastDownButtons = buttons;
	++downCount;
	// Buttons other than the left one are consumed without starting an edit, and lastY is left
	// unchanged.
	if (!(buttons & kLButton))
		return kMouseEventHandled;
	// A double click resets the knob to its default as one complete edit, notifying the listener
	// between beginEdit and endEdit. It leaves no drag edit open.
	if (buttons.isDoubleClick ())
	{
		beginEdit ();
		setValue (getDefaultValue ());
		valueChanged ();
		endEdit ();
		invalid ();
		return kMouseEventHandled;
	}
	// A single left click opens an edit that stays open until onMouseUp, and onMouseMoved acts
	// only while that edit is open.
	beginEdit ();
	lastY = where.y;
	return kMouseEventHandled;
}

CMouseEventResult GalleryKnob::onMouseMoved (CPoint& where, const CButtonState& buttons)
{
	if (!(buttons & kLButton) || !isEditing ())
		return kMouseEventHandled;
	// Dragging up (smaller y) raises the value. For example, moving 32 px up adds 32/128 = 0.25,
	// or 32/1024 = 0.03125 with Shift held.
	double dy = lastY - where.y;
	// lastY is updated on every move, so each change is relative to the previous event rather than
	// to the press point.
	lastY = where.y;
	double factor = (buttons & kShift) ? 1. / 1024. : 1. / 128.;
	setValue (getValue () + static_cast<float> (dy * factor));
	valueChanged ();
	invalid ();
	return kMouseEventHandled;
}

CMouseEventResult GalleryKnob::onMouseUp (CPoint& where, const CButtonState& buttons)
{
	// Closes only an edit that onMouseDown opened; a release without one does nothing.
	if (isEditing ())
		endEdit ();
	return kMouseEventHandled;
}

bool GalleryKnob::onWheel (const CPoint& where, const CMouseWheelAxis& axis, const float& distance,
                           const CButtonState& buttons)
{
	// Each wheel event is a separate edit of 0.05 per unit of distance. For example, a distance of
	// -2 lowers the value by 0.1.
	beginEdit ();
	setValue (getValue () + distance * 0.05f);
	valueChanged ();
	endEdit ();
	invalid ();
	return true;
}

GalleryPanel::GalleryPanel (const CRect& size, const CColor& color) : CViewContainer (size), color (color)
{
	// Transparency stops the container from filling its own background colour, so only the rounded
	// rim and face drawn below appear.
	setTransparency (true);
}

void GalleryPanel::drawBackgroundRect (CDrawContext* context, const CRect& rect)
{
	context->setDrawMode (kAntiAliasing);
	// The rim is the whole view drawn as a rounded rectangle with radius 6 in the dark colour.
	auto outer = owned (context->createRoundRectGraphicsPath (size, 6.));
	context->setFillColor (CColor (25, 25, 25));
	context->drawGraphicsPath (outer, CDrawContext::kPathFilled);
	CRect inner (size);
	// The face is inset 1.5 px with a smaller radius of 4, which leaves a thin dark rim around the
	// panel colour.
	inner.inset (1.5, 1.5);
	auto face = owned (context->createRoundRectGraphicsPath (inner, 4.));
	context->setFillColor (color);
	context->drawGraphicsPath (face, CDrawContext::kPathFilled);
}

// The bitmap is held through a shared pointer, so the view keeps it alive; null is allowed and
// simply skips the bitmap.
GalleryShapes::GalleryShapes (const CRect& size, CBitmap* bitmap) : CView (size), bitmap (bitmap) {}

void GalleryShapes::draw (CDrawContext* context)
{
	const CRect& r = size;
	context->setDrawMode (kAntiAliasing);
	// A bar at 70 %.
	CRect bar (r.left + 4, r.top + r.getHeight () * 0.3, r.left + 20, r.bottom - 4);
	// Alpha 128 makes the fill half transparent, which exercises blending over the panel; the
	// opaque frame is then stroked on top.
	context->setFillColor (CColor (0, 12, 180, 128));
	context->drawRect (bar, kDrawFilled);
	context->setFrameColor (CColor (0, 0, 255));
	context->setLineWidth (1);
	context->drawRect (bar, kDrawStroked);
	// A filled triangle path.
	auto path = owned (context->createGraphicsPath ());
	path->beginSubpath (CPoint (r.left + 30, r.bottom - 4));
	path->addLine (CPoint (r.left + 45, r.top + 4));
	path->addLine (CPoint (r.left + 60, r.bottom - 4));
	path->closeSubpath ();
	context->setFillColor (CColor (190, 150, 30));
	context->drawGraphicsPath (path, CDrawContext::kPathFilled);
	// Lines of growing width.
	for (int i = 0; i < 4; ++i)
	{
		context->setLineWidth (1 + i);
		context->setFrameColor (CColor (220, 220, 220));
		double x = r.left + 70 + i * 10;
		context->drawLine (CPoint (x, r.top + 4), CPoint (x, r.bottom - 4));
	}
	// A polygon, stroked.
	context->setLineWidth (2);
	context->setFrameColor (CColor (57, 181, 74));
	context->drawPolygon ({CPoint (r.left + 115, r.top + 6), CPoint (r.left + 140, r.top + 14),
	                       CPoint (r.left + 128, r.bottom - 6)});
	if (bitmap)
		bitmap->draw (context, CRect (r.left + 150, r.top + 8, r.left + 174, r.top + 32));
	setDirty (false);
}

CViewContainer* createGallery (IControlListener* listener, CBitmap* bitmap)
{
	// The caller owns the returned root, and each other view belongs to the container it is added
	// to. Tags are 178 for the top knob, 1 to 4 for the option menus, 9 + row * 5 + k (9 to 28)
	// for the row knobs and 16390 for the text edit.
	auto* root = new CViewContainer (CRect (0, 0, 760, 470));
	root->setBackgroundColor (CColor (25, 25, 25));

	auto* top = new GalleryPanel (CRect (20, 5, 740, 95), CColor (55, 55, 65));
	root->addView (top);
	auto* title = new CTextLabel (CRect (15, 24, 165, 60), "Gallery");
	title->setTransparency (true);
	title->setFont (makeOwned<CFontDesc> ("Cubano", 15));
	title->setFontColor (CColor (192, 196, 193));
	top->addView (title);
	auto* name = new CTextLabel (CRect (180, 27, 380, 62), "Tahoma bold 13");
	name->setBackColor (CColor (25, 25, 25));
	name->setFrameColor (CColor (80, 80, 80));
	name->setFont (makeOwned<CFontDesc> ("Tahoma", 13, kBoldFace));
	name->setFontColor (CColor (172, 174, 176));
	name->setHoriAlign (kLeftText);
	name->setTextInset (CPoint (6, 0));
	top->addView (name);
	auto* arial = new CTextLabel (CRect (400, 27, 600, 62), "Arial 11 value readout");
	arial->setStyle (kRoundRectStyle);
	arial->setRoundRectRadius (4);
	arial->setBackColor (CColor (42, 42, 42));
	arial->setFrameColor (CColor (110, 110, 110));
	arial->setFont (makeOwned<CFontDesc> ("Arial", 11));
	arial->setFontColor (CColor (220, 220, 220));
	top->addView (arial);
	auto* volume = new GalleryKnob (CRect (630, 20, 680, 70), listener, 178);
	volume->setValue (0.7f);
	top->addView (volume);

	for (int row = 0; row < 4; ++row)
	{
		// Rows start at y = 100, 180, 260 and 340 and are 75 px tall, leaving 5 px gaps between
		// them. Rectangles of the views inside a row are relative to its panel.
		double y = 100 + 80 * row;
		auto* panel = new GalleryPanel (CRect (30, y, 730, y + 75), CColor (70, 80, 90));
		root->addView (panel);
		auto* menu = new COptionMenu (CRect (30, 27, 120, 47), listener, row + 1);
		menu->setFrameColor (CColor (0, 174, 239));
		menu->setBackColor (CColor (0, 174, 239, 96));
		menu->setFrameWidth (1);
		for (const char* entry : {"NO FX", "REVERB", "DELAY", "GATER"})
			menu->addEntry (entry);
		// Row r shows entry r, so together the four menus display all four entries.
		menu->setValue (static_cast<float> (row));
		panel->addView (menu);
		auto* caption = new CTextLabel (CRect (130, 27, 200, 47), "On/Off");
		caption->setTransparency (true);
		caption->setFont (makeOwned<CFontDesc> ("Tahoma", 10));
		panel->addView (caption);
		for (int k = 0; k < 5; ++k)
		{
			double x = 240 + 70 * k;
			auto* knob = new GalleryKnob (CRect (x + 20, 12, x + 60, 52), listener, 9 + row * 5 + k);
			// Knob k starts at (k + 1) / 6, which gives values from 1/6 to 5/6 across a row, so
			// each arc has a different length.
			knob->setValue ((k + 1) / 6.f);
			panel->addView (knob);
			auto* label = new CTextLabel (CRect (x + 10, 55, x + 70, 70), "KNOB");
			label->setTransparency (true);
			label->setFont (makeOwned<CFontDesc> ("Tahoma", 9));
			panel->addView (label);
		}
	}
	auto* bottom = new GalleryPanel (CRect (20, 420, 740, 460), CColor (55, 55, 65));
	root->addView (bottom);
	auto* edit = new CTextEdit (CRect (40, 8, 240, 32), listener, 16390, "Editable text");
	edit->setBackColor (CColor (25, 25, 25));
	edit->setFrameColor (CColor (120, 120, 120));
	edit->setHoriAlign (kLeftText);
	edit->setTextInset (CPoint (4, 0));
	bottom->addView (edit);
	auto* faded = new CViewContainer (CRect (300, 8, 500, 32));
	faded->setBackgroundColor (CColor (255, 170, 0));
	// Alpha 0.5 on the container blends its background colour over the bottom panel.
	faded->setAlphaValue (0.5f);
	bottom->addView (faded);
	// The shapes view is added before the hidden container, so the hidden one would paint over it
	// if it were drawn.
	bottom->addView (new GalleryShapes (CRect (520, 2, 700, 38), bitmap));
	// Hidden over the shapes: nothing of it may show.
	auto* hidden = new CViewContainer (CRect (520, 8, 700, 32));
	hidden->setBackgroundColor (CColor (255, 0, 0));
	hidden->setVisible (false);
	bottom->addView (hidden);
	return root;
}

namespace {

bool writeSolidPng (const std::string& path, int size, double r, double g, double b)
{
	// Paints a size x size ARGB surface with one opaque colour and writes it as a PNG. The result
	// reports only whether the write succeeded.
	cairo_surface_t* s = cairo_image_surface_create (CAIRO_FORMAT_ARGB32, size, size);
	cairo_t* cr = cairo_create (s);
	cairo_set_source_rgb (cr, r, g, b);
	cairo_paint (cr);
	cairo_destroy (cr);
	bool ok = cairo_surface_write_to_png (s, path.c_str ()) == CAIRO_STATUS_SUCCESS;
	cairo_surface_destroy (s);
	return ok;
}

} // namespace

SharedPointer<CBitmap> createTestBitmap (const std::string& folder)
{
	// The base image is 24 px and the variants are 36 px and 48 px, each in a different solid
	// colour, so a capture shows which resolution was drawn.
	writeSolidPng (folder + "/swatch.png", 24, 1, 0, 0);
	writeSolidPng (folder + "/swatch_1.5x.png", 36, 0, 1, 0);
	writeSolidPng (folder + "/swatch_2x.png", 48, 0, 0, 1);
	// Setting the resource base path lets the CResourceDescription names below be found in folder.
	setResourceBasePath (folder);
	auto base = makeOwned<CBitmap> (CResourceDescription ("swatch.png"));
	for (const char* variant : {"swatch_1.5x.png", "swatch_2x.png"})
	{
		auto extra = makeOwned<CBitmap> (CResourceDescription (variant));
		if (auto* platform = extra->getPlatformBitmap ())
		{
			// The scale factor is the variant's pixel width divided by the base's logical width:
			// 36 / 24 = 1.5 and 48 / 24 = 2. A variant whose file did not load has no platform
			// bitmap and is skipped.
			platform->setScaleFactor (platform->getSize ().x / base->getWidth ());
			base->addBitmap (platform);
		}
	}
	return base;
}

} // namespace tessaro::xtest
