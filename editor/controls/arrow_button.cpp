/*
 * Clickable views drawn as shapes. ClickView swaps its current colour between normal and pressed
 * on mouse down and up, and runs the click callback. ArrowButton draws a triangle and BurgerButton
 * three bars on top of that behaviour. ArrowButton keeps hover in a separate flag that outranks
 * the current colour, while BurgerButton writes the hover colour into the current colour itself.
 * Each draw paints the optional background first and clears the dirty flag at the end.
 */
#include "arrow_button.h"


using namespace VSTGUI;

ClickView::ClickView (const CRect& size, int32_t tag, const CColor& normal, const CColor& pressed, const CColor& hover)
: CView (size), tag (tag), normalColor (normal), pressedColor (pressed), hoverColor (hover),
  currentColor (normal)
{
}

CMouseEventResult ClickView::onMouseDown (CPoint& where, const CButtonState& buttons)
{
	if (buttons.isLeftButton ())
	{
		// Only the left button changes the colour or triggers the callback, and the callback fires
		// on press, not on release.
		currentColor = pressedColor;
		invalid ();
		if (clickCallback)
			clickCallback ();
	}
	return kMouseEventHandled;
}

CMouseEventResult ClickView::onMouseUp (CPoint& where, const CButtonState& buttons)
{
	// Any button release restores the normal colour, even one that never set the pressed colour.
	currentColor = normalColor;
	invalid ();
	return kMouseEventHandled;
}

ArrowButton::ArrowButton (const CRect& size, int32_t tag, int direction)
: ClickView (size, tag, CColor (100, 100, 100, 255), CColor (176, 176, 176, 255), CColor (150, 150, 150, 255)),
  direction (direction)
{
}

void ArrowButton::draw (CDrawContext* context)
{
	context->setDrawMode (kAntiAliasing);
	if (background)
		background->draw (context, size, backOffset);
	// The triangle is inset 2 pixels at the sides and 10 at top and bottom, and the midpoints
	// place its tip.
	const double l = size.left + 2., r = size.right - 2.;
	const double t = size.top + 10., d = size.bottom - 10.;
	const double my = (t + d) / 2., mx = (l + r) / 2.;
	CDrawContext::PointList corners;
	switch (direction)
	{
		case kLeft: corners = {CPoint (l, my), CPoint (r, t), CPoint (r, d)}; break;
		case kRight: corners = {CPoint (l, t), CPoint (r, my), CPoint (l, d)}; break;
		// Any direction other than kLeft or kRight draws a triangle pointing down, with its tip at
		// the bottom centre.
		default: corners = {CPoint (l, t), CPoint (mx, d), CPoint (r, t)}; break;
	}
	// Hover outranks the current colour, including the pressed one.
	context->setFillColor (hover ? hoverColor : currentColor);
	context->drawPolygon (corners, kDrawFilled);
	setDirty (false);
}

CMouseEventResult ArrowButton::onMouseEntered (CPoint& where, const CButtonState& buttons)
{
	hover = true;
	invalid ();
	return kMouseEventHandled;
}

CMouseEventResult ArrowButton::onMouseExited (CPoint& where, const CButtonState& buttons)
{
	hover = false;
	invalid ();
	return kMouseEventHandled;
}

BurgerButton::BurgerButton (const CRect& size, int32_t tag)
: ClickView (size, tag, CColor (72, 72, 72, 255), CColor (132, 132, 132, 255), CColor (100, 100, 100, 255))
{
}

void BurgerButton::draw (CDrawContext* context)
{
	context->setDrawMode (kAntiAliasing);
	if (background)
		background->draw (context, size, backOffset);
	auto field = owned (context->createRoundRectGraphicsPath (size, 4.));
	context->setFillColor (CColor (255, 255, 255, 0));
	context->drawGraphicsPath (field, CDrawContext::kPathFilled);
	// The height is split into seven equal rows, with bars on rows 1, 3 and 5: a 21-pixel button
	// gets bars at 3–6, 9–12 and 15–18 from its top.
	const double a = size.getHeight () / 7.;
	context->setFillColor (CColor (105, 105, 105, 255));
	for (int bar = 0; bar < 3; ++bar)
	{
		const double top = size.top + (1 + 2 * bar) * a;
		auto path = owned (context->createRoundRectGraphicsPath (CRect (size.left + 2., top, size.right - 2., top + a), 3.));
		context->drawGraphicsPath (path, CDrawContext::kPathFilled);
	}
	setDirty (false);
}

CMouseEventResult BurgerButton::onMouseEntered (CPoint& where, const CButtonState& buttons)
{
	// Hover is stored in the current colour, so a mouse up afterwards resets it to normal while
	// the pointer is still inside.
	currentColor = hoverColor;
	invalid ();
	return kMouseEventHandled;
}

CMouseEventResult BurgerButton::onMouseExited (CPoint& where, const CButtonState& buttons)
{
	currentColor = normalColor;
	invalid ();
	return kMouseEventHandled;
}
