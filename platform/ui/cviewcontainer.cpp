/*
 * Keeps children in a vector whose order is the drawing order; mouse events visit it in reverse,
 * so the topmost child is asked first. Drawing clips to the update area, paints the background,
 * and draws each child under the container's offset and transform with its own clip and alpha. The
 * child that handles a mouse-down becomes mouseDownView and gets the following moves, the release
 * and any cancel. Children's redraw requests are mapped into the parent's coordinates and cut to
 * the container.
 */
#include "cviewcontainer.h"

#include "ccontrol.h"
#include "cframe.h"

#include <algorithm>

namespace VSTGUI {

CViewContainer::CViewContainer (const CRect& size) : CView (size) {}

CViewContainer::~CViewContainer ()
{
	// Each child is told it is detached before its reference is released, so it stops pointing at
	// this container first.
	for (auto* child : children)
	{
		child->removed (this);
		child->forget ();
	}
	children.clear ();
}

bool CViewContainer::addView (CView* view)
{
	return addView (view, nullptr);
}

bool CViewContainer::addView (CView* view, CView* before)
{
	if (!view || view->isAttached () || view == this)
		return false;
	// A null or absent `before` makes find return the end, so the view is appended on top of the
	// others.
	auto pos = std::find (children.begin (), children.end (), before);
	children.insert (pos, view);
	view->attached (this);
	view->invalid ();
	return true;
}

bool CViewContainer::removeView (CView* view, bool withForget)
{
	auto it = std::find (children.begin (), children.end (), view);
	if (it == children.end ())
		return false;
	view->invalid ();
	if (auto* frame = getFrame ())
		frame->onViewRemoved (view);
	if (mouseDownView == view)
		mouseDownView = nullptr;
	children.erase (it);
	view->removed (this);
	if (withForget)
		view->forget ();
	return true;
}

bool CViewContainer::removeAll (bool withForget)
{
	while (!children.empty ())
		removeView (children.back (), withForget);
	return true;
}

bool CViewContainer::changeViewZOrder (CView* view, uint32_t newIndex)
{
	auto it = std::find (children.begin (), children.end (), view);
	// newIndex is checked against the size before erasing, so the valid range is 0 to count minus
	// one. With three children, index 2 brings the view to the top.
	if (it == children.end () || newIndex >= children.size ())
		return false;
	children.erase (it);
	children.insert (children.begin () + newIndex, view);
	view->invalid ();
	return true;
}

bool CViewContainer::isChild (CView* view, bool deep) const
{
	for (auto* child : children)
	{
		if (child == view)
			return true;
		if (deep)
			if (auto* container = child->asViewContainer ())
				if (container->isChild (view, true))
					return true;
	}
	return false;
}

CView* CViewContainer::getView (uint32_t index) const
{
	return index < children.size () ? children[index] : nullptr;
}

CView* CViewContainer::getViewAt (const CPoint& where, bool deep, bool mustbeMouseEnabled) const
{
	for (auto it = children.rbegin (); it != children.rend (); ++it)
	{
		CView* child = *it;
		if (!child->isVisible () || (mustbeMouseEnabled && !child->getMouseEnabled ()))
			continue;
		if (!child->getViewSize ().pointInside (where))
			continue;
		// With `deep`, a container child is searched in its own coordinates. If nothing inside it
		// is hit, the container itself is the result.
		if (deep)
			if (auto* container = child->asViewContainer ())
			{
				CPoint p (where);
				container->parentToChild (p);
				if (auto* inner = container->getViewAt (p, true, mustbeMouseEnabled))
					return inner;
			}
		return child;
	}
	return nullptr;
}

void CViewContainer::forEachChild (const std::function<void (CView*)>& proc) const
{
	auto copy = children;
	for (auto* child : copy)
		proc (child);
}

void CViewContainer::setBackgroundColor (const CColor& color)
{
	if (backgroundColor == color)
		return;
	backgroundColor = color;
	invalid ();
}

void CViewContainer::drawBackgroundRect (CDrawContext* context, const CRect& rect)
{
	// A background bitmap is drawn even when the container is transparent; the color fill is
	// skipped for transparent containers and zero-alpha colors.
	if (background)
	{
		CRect r (rect);
		r.bound (size);
		// The bitmap offset keeps the image anchored at the container's top-left. With size.left
		// 10, rect.left 30 and a zero background offset, drawing starts 20 pixels into the bitmap.
		CPoint offset (r.left - size.left + backgroundOffset.x, r.top - size.top + backgroundOffset.y);
		background->draw (context, r, offset);
	}
	else if (!transparent && backgroundColor.alpha > 0)
	{
		CRect r (rect);
		r.bound (size);
		context->fillRectWithColor (r, backgroundColor);
	}
}

void CViewContainer::setTransform (const CGraphicsTransform& t)
{
	transform = t;
	invalid ();
}

CPoint& CViewContainer::parentToChild (CPoint& point) const
{
	point.offset (-size.left, -size.top);
	return transform.inverse ().transform (point);
}

CPoint& CViewContainer::childToParent (CPoint& point) const
{
	transform.transform (point);
	return point.offset (size.left, size.top);
}

void CViewContainer::draw (CDrawContext* context)
{
	drawRect (context, size);
}

void CViewContainer::drawRect (CDrawContext* context, const CRect& updateRect)
{
	CRect clip (size);
	clip.bound (updateRect);
	if (clip.isEmpty ())
		return;
	context->saveGlobalState ();
	context->setClipRect (clip);
	drawBackgroundRect (context, clip);

	// Children's coordinates reach the parent's through the container transform and then the
	// offset to the top-left. The inverse carries the clipped update area into child space for
	// checkUpdate and the child clips.
	CGraphicsTransform toParent = CGraphicsTransform ().translate (size.getTopLeft ()) * transform;
	CRect childUpdate (clip);
	toParent.inverse ().transform (childUpdate);
	{
		CDrawContext::Transform scoped (*context, toParent);
		drawChildren (context, childUpdate);
	}
	context->restoreGlobalState ();
	setDirty (false);
}

void CViewContainer::drawChildren (CDrawContext* context, const CRect& childUpdate)
{
	float alpha = context->getGlobalAlpha ();
	for (auto* child : children)
	{
		if (!child->isVisible () || !child->checkUpdate (childUpdate))
			continue;
		CRect childClip (child->getViewSize ());
		childClip.bound (childUpdate);
		if (childClip.isEmpty ())
			continue;
		context->saveGlobalState ();
		context->setClipRect (childClip);
		// Alpha compounds down the tree: a child at 0.5 inside a container drawn at 0.5 draws at
		// 0.25.
		context->setGlobalAlpha (alpha * child->getAlphaValue ());
		child->drawRect (context, childClip);
		context->restoreGlobalState ();
	}
}

bool CViewContainer::hitTest (const CPoint& where, const CButtonState& buttons)
{
	return CView::hitTest (where, buttons);
}

CMouseEventResult CViewContainer::onMouseDown (CPoint& where, const CButtonState& buttons)
{
	CPoint local (where);
	parentToChild (local);
	// Handlers may add or remove children, so the loop runs over a copy, and each child is held by
	// a guard while its callbacks run.
	auto copy = children;
	for (auto it = copy.rbegin (); it != copy.rend (); ++it)
	{
		CView* child = *it;
		if (!child->isVisible () || !child->getMouseEnabled () || !child->hitTest (local, buttons))
			continue;
		// A modifier or right click on a control with a listener goes first to the listener. A
		// nonzero answer consumes the click before the control sees it.
		if (auto* control = dynamic_cast<CControl*> (child))
			if (control->getListener () && (buttons & (kAlt | kShift | kControl | kApple | kRButton)))
				if (control->getListener ()->controlModifierClicked (control, buttons) != 0)
					return kMouseEventHandled;
		SharedPointer<CView> guard (child);
		if (child->getWantsFocus ())
			if (auto* frame = getFrame ())
				frame->setFocusView (child);
		CPoint p (local);
		CMouseEventResult result = child->onMouseDown (p, buttons);
		// Unhandled and unimplemented results let the click fall through to the next child below.
		if (result == kMouseEventNotHandled || result == kMouseEventNotImplemented)
			continue;
		// Only a plainly handled click on a child that is still attached captures the later moves
		// and the release. Other results are returned without capture.
		if (result == kMouseEventHandled && child->isAttached ())
			mouseDownView = child;
		return result;
	}
	return kMouseEventNotHandled;
}

CMouseEventResult CViewContainer::onMouseUp (CPoint& where, const CButtonState& buttons)
{
	if (!mouseDownView)
		return kMouseEventNotHandled;
	SharedPointer<CView> guard (mouseDownView);
	// Cleared before the call, so a handler that starts a new gesture or removes views sees no
	// stale capture.
	mouseDownView = nullptr;
	CPoint p (where);
	parentToChild (p);
	guard->onMouseUp (p, buttons);
	return kMouseEventHandled;
}

CMouseEventResult CViewContainer::onMouseMoved (CPoint& where, const CButtonState& buttons)
{
	CPoint local (where);
	parentToChild (local);
	if (mouseDownView)
	{
		SharedPointer<CView> guard (mouseDownView);
		CPoint p (local);
		CMouseEventResult result = guard->onMouseMoved (p, buttons);
		// Any answer other than handled or not implemented ends the capture, yet the move still
		// counts as handled.
		if (result != kMouseEventHandled && result != kMouseEventNotImplemented)
			mouseDownView = nullptr;
		return kMouseEventHandled;
	}
	auto copy = children;
	for (auto it = copy.rbegin (); it != copy.rend (); ++it)
	{
		CView* child = *it;
		if (!child->isVisible () || !child->getMouseEnabled () || !child->hitTest (local, buttons))
			continue;
		SharedPointer<CView> guard (child);
		CPoint p (local);
		CMouseEventResult result = child->onMouseMoved (p, buttons);
		if (result == kMouseEventNotHandled || result == kMouseEventNotImplemented)
			continue;
		return result;
	}
	return kMouseEventNotHandled;
}

CMouseEventResult CViewContainer::onMouseCancel ()
{
	if (!mouseDownView)
		return kMouseEventNotHandled;
	SharedPointer<CView> guard (mouseDownView);
	mouseDownView = nullptr;
	return guard->onMouseCancel ();
}

bool CViewContainer::onWheel (const CPoint& where, const CMouseWheelAxis& axis, const float& distance,
                              const CButtonState& buttons)
{
	CPoint local (where);
	parentToChild (local);
	auto copy = children;
	for (auto it = copy.rbegin (); it != copy.rend (); ++it)
	{
		CView* child = *it;
		if (!child->isVisible () || !child->getMouseEnabled () || !child->hitTest (local, buttons))
			continue;
		SharedPointer<CView> guard (child);
		if (child->onWheel (local, axis, distance, buttons))
			return true;
	}
	return false;
}

void CViewContainer::invalidRect (const CRect& rect)
{
	if (!parent || !visible || alphaValue <= 0.f)
		return;
	// The rectangle arrives in children's coordinates. With a transform scaling by 2 and the
	// container at (100,50), child rect (0,0,10,10) becomes (100,50,120,70), which is then cut to
	// the container's rectangle.
	CRect r (rect);
	transform.transform (r);
	r.offset (size.left, size.top);
	r.bound (size);
	if (!r.isEmpty ())
		parent->invalidRect (r);
}

void CViewContainer::setDirty (bool state)
{
	dirty = state;
	// Unlike the base class, marking dirty invalidates the whole rectangle in the parent directly
	// and ignores the alpha.
	if (state && parent && visible)
		parent->invalidRect (size);
}

void CViewContainer::setAlphaValue (float alpha)
{
	CView::setAlphaValue (alpha);
}

bool CViewContainer::attached (CView* newParent)
{
	return CView::attached (newParent);
}

bool CViewContainer::removed (CView* oldParent)
{
	mouseDownView = nullptr;
	return CView::removed (oldParent);
}

CPoint& CViewContainer::localToFrame (CPoint& point) const
{
	childToParent (point);
	return CView::localToFrame (point);
}

CPoint& CViewContainer::frameToLocal (CPoint& point) const
{
	CView::frameToLocal (point);
	return parentToChild (point);
}

} // namespace VSTGUI
