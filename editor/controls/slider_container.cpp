/*
 * Takes over the mouse for its row of Slider children. A press records every bar's value and
 * clears mouseDownView, so the container itself receives the moves and the release. A move either
 * paints the bar under the pointer, filling in bars skipped since the last event, or with Shift
 * moves the whole pattern by the anchor bar's change. Each bar's host gesture opens on its first
 * edit and is closed by endAllEdits on release or cancel.
 */
#include "slider_container.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

using namespace VSTGUI;

SliderContainer::SliderContainer (const CRect& size) : CViewContainer (size) {}

Slider* SliderContainer::getSlider (int index) const
{
	if (index < 0 || index >= static_cast<int> (getNbViews ()))
		return nullptr;
	return dynamic_cast<Slider*> (getView (static_cast<uint32_t> (index)));
}

int SliderContainer::getNbSliders () const
{
	// Children beyond kMaxBars are ignored, which keeps every index within capturedValues.
	return std::min (static_cast<int> (getNbViews ()), kMaxBars);
}

Slider* SliderContainer::sliderAt (const CPoint& where) const
{
	CPoint local (where);
	// getViewAt expects the container's own coordinates, so the parent-relative point is converted
	// first.
	parentToChild (local);
	return dynamic_cast<Slider*> (getViewAt (local));
}

void SliderContainer::moveSlider (Slider* slider, double x, double yInside, const CButtonState& buttons)
{
	if (!slider->isEditing ())
		slider->beginEdit ();
	CPoint p (x - size.left, yInside);
	// The bar receives y relative to the container's top, which Slider::onMouseMoved uses
	// unchanged.
	slider->onMouseMoved (p, buttons);
}

void SliderContainer::endAllEdits ()
{
	for (int i = 0; i < getNbSliders (); ++i)
		if (auto* slider = getSlider (i))
			while (slider->isEditing ())
				slider->endEdit ();
}

CMouseEventResult SliderContainer::onMouseDown (CPoint& where, const CButtonState& buttons)
{
	const bool leftAlone = buttons.isLeftButton () && !(buttons & (kRButton | kMButton | kButton4 | kButton5));
	if (leftAlone)
	{
		pressed = true;
		const int32_t mods = buttons.getModifierState ();
		if (mods & kShift)
		{
			shiftDrag = true;
			anchor = where;
			// Shift+Ctrl with no other modifier resets every bar, each as its own complete
			// gesture.
			if (mods == (kShift | kControl))
			{
				for (int i = 0; i < getNbSliders (); ++i)
					if (auto* slider = getSlider (i))
					{
						slider->beginEdit ();
						slider->setValue (slider->getDefaultValue ());
						slider->invalid ();
						slider->valueChanged ();
						slider->endEdit ();
					}
			}
		}
	}
	// The pattern is snapshotted on every press, so a Shift-drag starts from the current shape.
	for (int i = 0; i < getNbSliders (); ++i)
		if (auto* slider = getSlider (i))
			capturedValues[static_cast<size_t> (i)] = slider->getValue ();
	CViewContainer::onMouseDown (where, buttons);
	// The group, not the bar, follows the gesture from here on.
	mouseDownView = nullptr;
	return kMouseEventHandled;
}

CMouseEventResult SliderContainer::onMouseMoved (CPoint& where, const CButtonState& buttons)
{
	if (!pressed)
		return kMouseEventHandled;
	const int32_t mods = buttons.getModifierState ();
	// Releasing Shift ends the pattern drag for the rest of the gesture; pressing Shift again does
	// not resume it.
	if (!(mods & kShift))
		shiftDrag = false;

	if (shiftDrag && mods == kShift)
	{
		anchor.x = std::clamp (anchor.x, size.left, size.right - 1.);
		anchor.y = std::clamp (anchor.y, size.top, size.bottom - 1.);
		auto* anchorSlider = sliderAt (anchor);
		if (!anchorSlider)
			return kMouseEventHandled;
		const float oldValue = anchorSlider->getValue ();
		moveSlider (anchorSlider, anchor.x, where.y - size.top, buttons);
		const float newValue = anchorSlider->getValue ();
		if (newValue != oldValue)
		{
			// Every captured value shifts by the anchor's change, so if the anchor rises by 0.1, a
			// bar captured at 0.3 is set to 0.4.
			const float delta = newValue - oldValue;
			for (auto& v : capturedValues)
				v += delta;
			for (int i = 0; i < getNbSliders (); ++i)
			{
				auto* slider = getSlider (i);
				if (!slider || slider == anchorSlider)
					continue;
				if (!slider->isEditing ())
					slider->beginEdit ();
				slider->setValue (capturedValues[static_cast<size_t> (i)]);
				slider->invalid ();
				// Bars without a listener are redrawn but report nothing.
				if (slider->getListener ())
					slider->valueChanged ();
			}
		}
		if (anchorSlider->getListener ())
			anchorSlider->valueChanged ();
		return kMouseEventHandled;
	}

	where.x = std::clamp (where.x, size.left, size.right - 1.);
	where.y = std::clamp (where.y, size.top, size.bottom - 1.);
	auto* target = sliderAt (where);
	if (!target)
		return kMouseEventHandled;
	// The bar index comes from x, assuming kMaxBars equal columns: in a 320-wide container, x 95
	// from the left is bar 9.
	const int index = static_cast<int> ((where.x - size.left) / size.getWidth () * kMaxBars);
	if (lastIndex != -1 && std::abs (lastIndex - index) > 1)
	{
		const int n = std::abs (lastIndex - index);
		const int s = lastIndex < index ? 1 : -1;
		const double d = std::abs (std::trunc (lastY - where.y));
		const double sign = where.y > lastY ? 1. : -1.;
		// Bar k = lastIndex + t*s gets a y interpolated from lastY towards the current y in steps
		// of t/n. Jumping from bar 2 at y 40 to bar 6 at y 80 sets bars 2 to 5 at 40, 50, 60 and
		// 70, and then the target bar at 80.
		for (int t = 0, k = lastIndex; k != index; ++t, k = lastIndex + t * s)
			if (auto* skipped = getSlider (k))
				moveSlider (skipped, where.x, lastY + d / n * t * sign - size.top, buttons);
	}
	lastY = where.y;
	lastIndex = index;
	moveSlider (target, where.x, where.y - size.top, buttons);
	return kMouseEventHandled;
}

CMouseEventResult SliderContainer::onMouseUp (CPoint& where, const CButtonState& buttons)
{
	pressed = false;
	shiftDrag = false;
	lastIndex = -1;
	endAllEdits ();
	return kMouseEventHandled;
}

CMouseEventResult SliderContainer::onMouseExited (CPoint& where, const CButtonState& buttons)
{
	// Leaving the container stops moves from editing, but open edits stay open until release or
	// cancel.
	pressed = false;
	return kMouseEventHandled;
}

CMouseEventResult SliderContainer::onMouseCancel ()
{
	pressed = false;
	shiftDrag = false;
	lastIndex = -1;
	endAllEdits ();
	return kMouseEventHandled;
}

void SliderContainer::setSliderColor (const CColor& colour)
{
	// Each channel is raised by 30 and capped at 255, so 240 becomes 255.
	const auto lighter = [] (uint8_t c) { return static_cast<uint8_t> (std::min (c + 30, 255)); };
	for (int i = 0; i < getNbSliders (); ++i)
		if (auto* slider = getSlider (i))
		{
			slider->fillColor = CColor (colour.red, colour.green, colour.blue, 64);
			slider->frameColor = colour;
			slider->lighterColor = CColor (lighter (colour.red), lighter (colour.green), lighter (colour.blue), colour.alpha);
			slider->invertedColor = CColor (static_cast<uint8_t> (255 - colour.red), static_cast<uint8_t> (255 - colour.green),
			                                static_cast<uint8_t> (255 - colour.blue), colour.alpha);
			slider->invalid ();
		}
}

void SliderContainer::setCurrentLoopColor (double x)
{
	static const CColor kSchemes[] = {
	    {200, 0, 0, 255}, {247, 128, 29, 255}, {0, 174, 239, 255}, {57, 181, 74, 255}};
	// k is 3x truncated toward zero: 0.2 gives red, 0.5 orange, 0.9 blue and 1.0 green. Values of
	// x that give a k outside 0..3 leave the colours unchanged but still redraw.
	const int k = static_cast<int> (3. * x);
	if (k >= 0 && k <= 3)
		setSliderColor (kSchemes[k]);
	invalid ();
}
