/*
 * Turns vertical drags into a value by accumulating a position on a 0..steps scale and dividing it
 * back into 0..1, and draws that value as an arc with a pointer. A left press opens the host
 * gesture and a left release closes it. setValue refuses updates while that gesture is open, so
 * every press must be matched by a release.
 */
#include "knob.h"

#include <algorithm>
#include <cmath>

using namespace VSTGUI;

Knob::Knob (const CRect& size, IControlListener* listener, int32_t tag) : CControl (size, listener, tag) {}

void Knob::setValue (float v)
{
	// A host update must not yank the knob from under the user's mouse.
	if (!(v >= 0.f && v <= 1.f) || v == value || isEditing ())
		return;
	value = v;
	// position mirrors value on the 0..steps scale, so the next drag continues from here; with 128
	// steps, a value of 0.5 gives position 64.
	position = v * steps;
	invalid ();
}

CMouseEventResult Knob::onMouseDown (CPoint& where, const CButtonState& buttons)
{
	const bool leftAlone = buttons.isLeftButton ();
	if (leftAlone)
	{
		beginEdit ();
		lastY = static_cast<int> (where.y - size.top);
	}
	// A double-click resets the knob whatever the button. Ctrl must be the only modifier, because
	// the modifier state is compared for equality.
	if (buttons.isDoubleClick () || (leftAlone && buttons.getModifierState () == kControl))
	{
		value = getDefaultValue ();
		position = steps * value;
		valueChanged ();
		invalid ();
	}
	return kMouseEventHandled;
}

CMouseEventResult Knob::onMouseMoved (CPoint& where, const CButtonState& buttons)
{
	if (!buttons.isLeftButton ())
		return kMouseEventHandled;
	const int y = static_cast<int> (where.y - size.top);
	// Screen y grows downward, so moving the mouse up gives a positive dy and raises the value.
	const int dy = lastY - y;
	lastY = y;
	const bool fine = buttons.getModifierState () == kShift;
	// Each pixel moves the position by 0.5 units, or by 0.0625 with Shift alone; with 128 steps, a
	// 10-pixel upward drag adds 5 units, about 0.039 of value.
	position += dy * dragFactor * (fine ? 0.125 : 1.);
	position = std::clamp (position, 0., static_cast<double> (steps));
	value = static_cast<float> (position / steps);
	// Only real changes reach the listener, so once the position is clamped at either end, further
	// dragging sends nothing.
	if (value != previousValue)
		valueChanged ();
	previousValue = value;
	invalid ();
	return kMouseEventHandled;
}

CMouseEventResult Knob::onMouseUp (CPoint& where, const CButtonState& buttons)
{
	if (buttons.isLeftButton ())
		endEdit ();
	return kMouseEventHandled;
}

void Knob::draw (CDrawContext* context)
{
	const double w = size.getWidth ();
	CRect body (size);
	body.inset (2., 2.);
	const CPoint centre = body.getCenter ();
	const double half = body.getWidth () / 2.;

	context->setDrawMode (kAntiAliasing);
	context->setFillColor (CColor (38, 41, 46, 255));
	context->drawEllipse (body, kDrawFilled);

	CRect ring (body);
	ring.inset (3., 3.);
	context->setFrameColor (CColor (80, 80, 80, 255));
	context->setLineWidth (2.);
	context->drawEllipse (ring, kDrawStroked);

	// The angle runs from 145 to 395 degrees over 0..1; at 0.5 it is 270, which points straight up
	// because y grows downward.
	const double angle = kStartAngle + kSweepAngle * value;
	context->setFrameColor (arcColor);
	context->setLineWidth (w / 25.);
	// At value zero the start and end angles coincide, so no arc is drawn.
	if (angle > kStartAngle)
		context->drawArc (body, static_cast<float> (kStartAngle), static_cast<float> (angle), kDrawStroked);

	const double radians = angle * M_PI / 180.;
	const CPoint direction (std::cos (radians), std::sin (radians));
	// The pointer covers the outer quarter of the radius and ends one pixel beyond the body's
	// edge.
	const double inner = half + 1. - 0.25 * half;
	const double outer = half + 1.;
	context->setFrameColor (pointerColor);
	context->setLineWidth (0.5 * w / 25.);
	context->drawLine (CPoint (centre.x + inner * direction.x, centre.y + inner * direction.y),
	                   CPoint (centre.x + outer * direction.x, centre.y + outer * direction.y));

	CRect cap (body);
	cap.inset (2., 2.);
	context->setFillColor (CColor (38, 41, 46, 40));
	context->drawEllipse (cap, kDrawFilled);
	setDirty (false);
}
