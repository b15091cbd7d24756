/*
 * Holds a text string and draws it left-aligned in the chosen font and colour; setText stores the
 * new string and asks for a redraw.
 */
#include "touch_display.h"

using namespace VSTGUI;

TouchDisplay::TouchDisplay (const CRect& size, IControlListener* listener)
: CView (size), listener (listener), font (kNormalFont)
{
}

void TouchDisplay::setText (const std::string& newText)
{
	text = newText;
	invalid ();
}

void TouchDisplay::draw (CDrawContext* context)
{
	context->setFont (font);
	context->setFontColor (textColor);
	context->drawString (text.c_str (), size, kLeftText, true);
	setDirty (false);
}
