/*
 * Paints a rounded panel behind its children: a near-black rim over the whole view, the colour
 * field inset 1.5 pixels inside it, then the children on top.
 */
#include "unit_container.h"

using namespace VSTGUI;

UnitContainer::UnitContainer (const CRect& size) : CViewContainer (size)
{
	setTransparency (true);
}

void UnitContainer::drawRect (CDrawContext* context, const CRect& updateRect)
{
	context->setDrawMode (kAntiAliasing);
	// Rim corners follow cornerRadius (0 by default); the field's corners stay at 4.
	auto rim = owned (context->createRoundRectGraphicsPath (size, cornerRadius));
	context->setFillColor (CColor (25, 25, 25, 255));
	context->drawGraphicsPath (rim, CDrawContext::kPathFilled);
	CRect field (size);
	field.inset (1.5, 1.5);
	auto fill = owned (context->createRoundRectGraphicsPath (field, 4.));
	context->setFillColor (colour);
	context->drawGraphicsPath (fill, CDrawContext::kPathFilled);
	CViewContainer::drawRect (context, updateRect);
}
