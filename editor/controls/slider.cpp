/*
 * Draws a bar that rises from the bottom of the slider to a height proportional to its value, and
 * turns clicks, drags and wheel steps into values in 0..1. Drags are honoured only while the
 * parent reports itself pressed through PressedFlag. Their y is used without subtracting the
 * slider's top.
 */
#include "slider.h"

#include <algorithm>

using namespace VSTGUI;

Slider::Slider (const CRect& size, IControlListener* listener, int32_t tag) : CControl (size, listener, tag) {}

bool Slider::parentPressed () const
{
	auto* flag = dynamic_cast<const PressedFlag*> (getParentView ());
	return flag && flag->isPressed ();
}

void Slider::setUserValue (float v)
{
	// Equal values skip the listener, so a repeated drag position sends no duplicate edit.
	if (v == value)
		return;
	value = v;
	valueChanged ();
	invalid ();
}

void Slider::draw (CDrawContext* context)
{
	auto* frame = getFrame ();
	const double zoom = frame ? frame->getZoom () : 1.;
	if (zoom > 1.)
		context->setDrawMode (kAntiAliasing);
	const double h = size.getHeight ();
	double barHeight = h * value;
	// A full bar is kept one pixel short and an empty one is moved one pixel down, so the stroked
	// frame stays inside the view; at value 1 with height 100, the bar spans top+1 to top+100.
	if (barHeight >= h)
		barHeight = h - 1.;
	double offset = h * (1. - value);
	if (offset <= 0.)
		offset = 1.;
	// At 150 % zoom the sides are inset by 1.5 instead of 1.
	const double d = zoom == 1.5 ? 1.5 : 1.;
	const CRect bar (size.left + d, size.top + offset, size.right - d, size.top + offset + barHeight);
	context->setLineWidth (1.);
	context->setFillColor (fillColor);
	context->drawRect (bar, kDrawFilled);
	context->setFrameColor (whiteFrame ? CColor (255, 255, 255, 255) : frameColor);
	context->drawRect (bar, kDrawStroked);
	setDirty (false);
}

CMouseEventResult Slider::onMouseDown (CPoint& where, const CButtonState& buttons)
{
	if (buttons.isLeftButton ())
	{
		const int32_t mods = buttons.getModifierState ();
		// A Shift press without Alt or Command leaves the value alone for the container's
		// Shift-drag.
		if ((mods & kShift) && !(mods & (kAlt | kApple)))
			return kMouseEventHandled;
		const double h = size.getHeight ();
		float v = mods == kControl ? getDefaultValue ()
		                           : static_cast<float> (std::clamp (1. - (where.y - size.top) / (h - 1.), 0., 1.));
		if (v != value)
		{
			beginEdit ();
			setUserValue (v);
		}
	}
	// A double-click fills the bar completely.
	if (buttons.isDoubleClick () && value != 1.f)
	{
		beginEdit ();
		setUserValue (1.f);
	}
	return CView::onMouseDown (where, buttons);
}

CMouseEventResult Slider::onMouseMoved (CPoint& where, const CButtonState& buttons)
{
	if (!parentPressed ())
		return kMouseEventNotHandled;
	const double h = size.getHeight ();
	const float v = (buttons & kControl) ? getDefaultValue ()
	                                     : static_cast<float> (std::clamp (1. - where.y / (h - 1.), 0., 1.));
	setUserValue (v);
	return kMouseEventHandled;
}

CMouseEventResult Slider::onMouseUp (CPoint& where, const CButtonState& buttons)
{
	endEdit ();
	return kMouseEventHandled;
}

bool Slider::onWheel (const CPoint& where, const CMouseWheelAxis& axis, const float& distance, const CButtonState& buttons)
{
	beginEdit ();
	// Each wheel event moves the value by one pixel's worth, whatever the distance; a 64-pixel
	// slider steps by 1/64.
	const float step = static_cast<float> (1. / size.getHeight ());
	float v = value;
	if (distance > 0.f)
		v += step;
	else if (distance < 0.f)
		v -= step;
	v = std::clamp (v, 0.f, 1.f);
	if (v != value)
		setUserValue (v);
	endEdit ();
	return true;
}
