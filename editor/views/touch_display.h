#pragma once

#include "platform/ui/vstgui.h"

#include <string>

// The preset name, drawn from the left edge over the dark preset box behind it.
class TouchDisplay : public VSTGUI::CView
{
public:
	TouchDisplay (const VSTGUI::CRect& size, VSTGUI::IControlListener* listener);

	void setText (const std::string& newText);
	const std::string& getText () const { return text; }
	void setFont (VSTGUI::CFontDesc* newFont) { font = newFont; }
	void setFontColor (const VSTGUI::CColor& colour) { textColor = colour; }
	void draw (VSTGUI::CDrawContext* context) override;

private:
	VSTGUI::IControlListener* listener;
	std::string text {"0"};
	VSTGUI::SharedPointer<VSTGUI::CFontDesc> font;
	VSTGUI::CColor textColor {255, 255, 255, 255};
};
