#pragma once

#include "editor/controls/slider.h"
#include "platform/ui/vstgui.h"

#include <array>

// The row of step bars of the gater panel. It keeps the mouse for a whole gesture and turns it
// into edits of many bars: a drag paints across the bars, filling those the pointer skipped
// between two events; a Shift-drag moves the whole pattern up or down and keeps its shape;
// Shift+Ctrl on the press resets every bar to its default.
class SliderContainer : public VSTGUI::CViewContainer, public Slider::PressedFlag
{
public:
	static constexpr int kMaxBars = 32;

	explicit SliderContainer (const VSTGUI::CRect& size);

	VSTGUI::CMouseEventResult onMouseDown (VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;
	VSTGUI::CMouseEventResult onMouseMoved (VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;
	VSTGUI::CMouseEventResult onMouseUp (VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;
	VSTGUI::CMouseEventResult onMouseExited (VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;
	VSTGUI::CMouseEventResult onMouseCancel () override;

	// Gives every bar the scheme derived from one colour: a translucent fill, the colour as
	// frame, a lighter and an inverted variant.
	void setSliderColor (const VSTGUI::CColor& colour);
	// One of four scheme colours chosen by x in 0..1 (red, orange, blue, green).
	void setCurrentLoopColor (double x);

	bool isPressed () const override { return pressed; }
	Slider* getSlider (int index) const;
	int getNbSliders () const;

	// Pattern values at the press, moved along by Shift-drags; not limited to 0..1 so that a
	// pattern pushed past an edge regains its shape when moved back.
	std::array<float, kMaxBars> capturedValues {};

private:
	Slider* sliderAt (const VSTGUI::CPoint& where) const;
	// A drag-edit of one bar: the bar's host gesture is opened on first touch and closed on release.
	void moveSlider (Slider* slider, double x, double yInside, const VSTGUI::CButtonState& buttons);
	void endAllEdits ();

	bool pressed {false};
	bool shiftDrag {false};
	int lastIndex {-1};
	double lastY {0.};
	VSTGUI::CPoint anchor;
};
