#pragma once

#include "platform/ui/vstgui.h"

// A rotary control: an arc from 7 o'clock clockwise to 5 o'clock and a short pointer at the
// value's angle. Dragging up raises the value, Shift drags finely, a double-click or Ctrl+click
// resets to the default. While the user holds it, host updates are ignored.
class Knob : public VSTGUI::CControl
{
public:
	Knob (const VSTGUI::CRect& size, VSTGUI::IControlListener* listener, int32_t tag);

	void setValue (float v) override;
	void draw (VSTGUI::CDrawContext* context) override;
	VSTGUI::CMouseEventResult onMouseDown (VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;
	VSTGUI::CMouseEventResult onMouseMoved (VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;
	VSTGUI::CMouseEventResult onMouseUp (VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;

	static constexpr double kStartAngle = 145.;
	static constexpr double kSweepAngle = 250.;

	int lastY {0};
	double dragFactor {0.5};
	double position {0.};
	int steps {128};
	float previousValue {0.f};
	VSTGUI::CColor arcColor {28, 172, 245, 255};
	VSTGUI::CColor pointerColor {28, 172, 245, 255};
};
