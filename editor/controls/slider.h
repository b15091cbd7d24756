#pragma once

#include "platform/ui/vstgui.h"

// A vertical bar whose height shows the value (the gater's step values). The surrounding
// group keeps the mouse after a press, so moves arrive relative to the group's top while its
// pressed flag is set.
class Slider : public VSTGUI::CControl
{
public:
	Slider (const VSTGUI::CRect& size, VSTGUI::IControlListener* listener, int32_t tag);

	void draw (VSTGUI::CDrawContext* context) override;
	VSTGUI::CMouseEventResult onMouseDown (VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;
	VSTGUI::CMouseEventResult onMouseMoved (VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;
	VSTGUI::CMouseEventResult onMouseUp (VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;
	bool onWheel (const VSTGUI::CPoint& where, const VSTGUI::CMouseWheelAxis& axis, const float& distance,
	              const VSTGUI::CButtonState& buttons) override;

	// The group container tells the slider whether it holds the mouse.
	class PressedFlag
	{
	public:
		virtual ~PressedFlag () = default;
		virtual bool isPressed () const = 0;
	};

	bool whiteFrame {false};
	VSTGUI::CColor fillColor {0, 174, 239, 255};
	VSTGUI::CColor frameColor {0, 174, 239, 255};
	VSTGUI::CColor lighterColor {100, 200, 255, 255};
	VSTGUI::CColor invertedColor {255, 81, 16, 255};

private:
	bool parentPressed () const;
	void setUserValue (float v);
};
