/*
 * Maps a view's rectangle up to frame coordinates, and builds passive text labels.
 */
#include "editor/view_utils.h"

using namespace VSTGUI;

CRect frameRectOf (const CView* view)
{
	CRect r = view->getViewSize ();
	// Stops below the frame, so the frame's zoom is left out; each container shifts the corners by
	// its own offset, so (5,5) inside a container at (100,20) becomes (105,25).
	for (auto* parent = view->getParentView (); parent && !dynamic_cast<const CFrame*> (parent);
	     parent = parent->getParentView ())
	{
		auto* container = parent->asViewContainer ();
		CPoint topLeft = r.getTopLeft (), bottomRight = r.getBottomRight ();
		container->childToParent (topLeft);
		container->childToParent (bottomRight);
		r = CRect (topLeft.x, topLeft.y, bottomRight.x, bottomRight.y);
	}
	return r;
}

CTextLabel* makeLabel (const CRect& r, const char* text, CFontDesc* font, const CColor& colour)
{
	auto* label = new CTextLabel (r, text);
	label->setTransparency (true);
	label->setFont (font);
	label->setFontColor (colour);
	label->setMouseEnabled (false);
	return label;
}
