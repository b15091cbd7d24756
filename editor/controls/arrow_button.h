#pragma once

#include "platform/ui/vstgui.h"

#include <functional>

// A view that calls back on a left click and shows pressed and hover colours.
class ClickView : public VSTGUI::CView
{
public:
	using ClickCallback = std::function<void ()>;

	ClickView (const VSTGUI::CRect& size, int32_t tag, const VSTGUI::CColor& normal, const VSTGUI::CColor& pressed,
	           const VSTGUI::CColor& hover);

	VSTGUI::CMouseEventResult onMouseDown (VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;
	VSTGUI::CMouseEventResult onMouseUp (VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;

	int32_t tag;
	ClickCallback clickCallback;
	VSTGUI::CColor normalColor;
	VSTGUI::CColor pressedColor;
	VSTGUI::CColor hoverColor;
	VSTGUI::CColor currentColor;
	bool hover {false};
};

// A filled triangle pointing left, right or down (the preset arrows).
class ArrowButton : public ClickView
{
public:
	enum Direction
	{
		kLeft = 0,
		kRight = 1,
		kDown = 2
	};

	ArrowButton (const VSTGUI::CRect& size, int32_t tag, int direction = kLeft);

	void draw (VSTGUI::CDrawContext* context) override;
	VSTGUI::CMouseEventResult onMouseEntered (VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;
	VSTGUI::CMouseEventResult onMouseExited (VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;

	int direction;
};

// Three grey bars (the settings button).
class BurgerButton : public ClickView
{
public:
	BurgerButton (const VSTGUI::CRect& size, int32_t tag);

	void draw (VSTGUI::CDrawContext* context) override;
	VSTGUI::CMouseEventResult onMouseEntered (VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;
	VSTGUI::CMouseEventResult onMouseExited (VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;
};
