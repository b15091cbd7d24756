/*
 * A readout view that keeps a string and draws it centred in a grey-rimmed dark rounded box;
 * setText stores the string and asks for a redraw.
 */
#include "control_value_display.h"

using namespace VSTGUI;

ControlValueDisplay::ControlValueDisplay (const CRect& size) : CView (size) {}

void ControlValueDisplay::setText (const std::string& newText)
{
	text = newText;
	invalid ();
}

void ControlValueDisplay::draw (CDrawContext* context)
{
	context->setDrawMode (kAntiAliasing);
	auto rim = owned (context->createRoundRectGraphicsPath (size, 3.));
	context->setFillColor (CColor (110, 110, 110, 255));
	context->drawGraphicsPath (rim, CDrawContext::kPathFilled);
	CRect inner (size);
	// The one-pixel inset leaves the grey showing as a border around the dark field.
	inner.inset (1., 1.);
	auto field = owned (context->createRoundRectGraphicsPath (inner, 4.));
	context->setFillColor (CColor (42, 42, 42, 255));
	context->drawGraphicsPath (field, CDrawContext::kPathFilled);
	const CFontDesc font ("Arial", 11, 0);
	context->setFont (&font);
	context->setFontColor (CColor (220, 220, 220, 255));
	context->drawString (text.c_str (), size, kCenterText, true);
	setDirty (false);
}
