#pragma once

#include "platform/ui/vstgui.h"

#include <string>

// The floating readout of the value being edited.
class ControlValueDisplay : public VSTGUI::CView
{
public:
	explicit ControlValueDisplay (const VSTGUI::CRect& size);

	void setText (const std::string& newText);
	const std::string& getText () const { return text; }
	void draw (VSTGUI::CDrawContext* context) override;

private:
	std::string text;
};
