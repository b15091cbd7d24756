/*
 * Supplies each view's default behaviour: drawing the background bitmap, declining all mouse,
 * wheel and key input, and turning changes of size, visibility, alpha and transparency into redraw
 * requests. Those requests climb through invalidRect from parent to parent. A view forwards them
 * only while it has a parent, is visible and has an alpha above zero. attached and removed set and
 * clear that parent link, and getFrame and the coordinate conversions walk it upward.
 */
#include "cview.h"

#include "cframe.h"
#include "cviewcontainer.h"

namespace VSTGUI {

CView::CView (const CRect& size) : size (size), mouseableArea (size) {}

CView::~CView () = default;

void CView::draw (CDrawContext* context)
{
	if (background)
		background->draw (context, size, backOffset);
	setDirty (false);
}

void CView::drawRect (CDrawContext* context, const CRect& updateRect)
{
	draw (context);
}

CMouseEventResult CView::onMouseDown (CPoint& where, const CButtonState& buttons)
{
	return kMouseEventNotImplemented;
}

CMouseEventResult CView::onMouseUp (CPoint& where, const CButtonState& buttons)
{
	return kMouseEventNotImplemented;
}

CMouseEventResult CView::onMouseMoved (CPoint& where, const CButtonState& buttons)
{
	return kMouseEventNotImplemented;
}

CMouseEventResult CView::onMouseCancel ()
{
	return kMouseEventNotImplemented;
}

CMouseEventResult CView::onMouseEntered (CPoint& where, const CButtonState& buttons)
{
	return kMouseEventNotImplemented;
}

CMouseEventResult CView::onMouseExited (CPoint& where, const CButtonState& buttons)
{
	return kMouseEventNotImplemented;
}

bool CView::onWheel (const CPoint& where, const CMouseWheelAxis& axis, const float& distance,
                     const CButtonState& buttons)
{
	return false;
}

int32_t CView::onKeyDown (VstKeyCode& keyCode)
{
	return -1;
}

int32_t CView::onKeyUp (VstKeyCode& keyCode)
{
	return -1;
}

bool CView::hitTest (const CPoint& where, const CButtonState& buttons)
{
	return mouseableArea.pointInside (where);
}

void CView::setViewSize (const CRect& rect, bool invalidate)
{
	if (rect == size)
		return;
	if (invalidate)
		invalid ();
	CRect old = size;
	size = rect;
	// The mouseable area moves with the view.
	mouseableArea.offset (rect.left - old.left, rect.top - old.top);
	// A mouseable area as large as the old view follows a resize, while a smaller one only moves.
	// Example: view (0,0,100,50) moved to (10,10,210,60) shifts the area to (10,10,110,60). That
	// is still 100 by 50, so the area is replaced by the whole new rectangle.
	if (mouseableArea.getWidth () == old.getWidth () && mouseableArea.getHeight () == old.getHeight ())
		mouseableArea = rect;
	if (invalidate)
		invalid ();
}

void CView::setVisible (bool state)
{
	if (visible == state)
		return;
	// Invalidate while still visible when hiding, and after becoming visible when showing, because
	// invalidRect does nothing for a hidden view.
	if (!state)
		invalid ();
	visible = state;
	if (state)
		invalid ();
}

void CView::setAlphaValue (float alpha)
{
	if (alpha == alphaValue)
		return;
	alphaValue = alpha;
	CRect r (size);
	// Goes to the parent directly, bypassing this view's own invalidRect, so lowering the alpha to
	// zero still repaints the area the view covered.
	if (parent)
		parent->invalidRect (r);
}

void CView::setTransparency (bool state)
{
	if (transparent == state)
		return;
	transparent = state;
	invalid ();
}

void CView::invalidRect (const CRect& rect)
{
	if (parent && visible && alphaValue > 0.f)
		parent->invalidRect (rect);
}

void CView::setDirty (bool state)
{
	dirty = state;
	if (state)
		invalid ();
}

void CView::setBackground (CBitmap* newBackground)
{
	background = newBackground;
	invalid ();
}

bool CView::attached (CView* newParent)
{
	if (attachedFlag)
		return false;
	parent = newParent;
	attachedFlag = true;
	return true;
}

bool CView::removed (CView* oldParent)
{
	if (!attachedFlag)
		return false;
	parent = nullptr;
	attachedFlag = false;
	return true;
}

CViewContainer* CView::getParentContainer () const
{
	return parent ? parent->asViewContainer () : nullptr;
}

CFrame* CView::getFrame () const
{
	const CView* view = this;
	while (view->parent)
		view = view->parent;
	return dynamic_cast<CFrame*> (const_cast<CView*> (view));
}

CGraphicsTransform CView::getGlobalTransform () const
{
	CGraphicsTransform t;
	for (CView* p = parent; p; p = p->getParentView ())
	{
		// Only container ancestors contribute, each with its own transform combined with a
		// translation by its top-left corner. The walk stops at the first parent that is not a
		// container.
		auto* container = p->asViewContainer ();
		if (!container)
			break;
		CGraphicsTransform step = container->getTransform ();
		step = CGraphicsTransform ().translate (container->getViewSize ().getTopLeft ()) * step;
		t = step * t;
	}
	return t;
}

CPoint& CView::localToFrame (CPoint& point) const
{
	return getGlobalTransform ().transform (point);
}

CPoint& CView::frameToLocal (CPoint& point) const
{
	return getGlobalTransform ().inverse ().transform (point);
}

} // namespace VSTGUI
