/*
 * Glue between the X11 platform window and the view tree. The platform frame calls the platformOn*
 * entry points with window-pixel positions; these first give the mouse observers a chance, then
 * the top modal view, then the normal container dispatch. The frame keeps raw pointers to the
 * focus, hover, drag-target, mouse-down and modal views, and onViewRemoved must clear them for any
 * removed subtree. The zoom lives in `transform`, which maps children's coordinates to window
 * pixels; `unzoomedSize` and `size` are kept in step through setZoom and setViewSize.
 */
#include "cframe.h"

#include "coptionmenu.h"
#include "platform_frame.h"

#include <algorithm>
#include <cmath>

namespace VSTGUI {

namespace {

// Walks up the parent chain from `view`, so it is true when `view` is `ancestor` itself or lies
// anywhere inside it; a null `view` gives false.
bool isSelfOrDescendant (CView* view, CView* ancestor)
{
	for (CView* v = view; v; v = v->getParentView ())
		if (v == ancestor)
			return true;
	return false;
}

} // namespace

CFrame::CFrame (const CRect& size, VSTGUIEditorInterface* editor)
: CViewContainer (size), editor (editor), unzoomedSize (size)
{
	// The frame always sits at 0,0 in its own window, whatever origin the caller passes; only the
	// width and height are kept.
	unzoomedSize.originize ();
	this->size = unzoomedSize;
	mouseableArea = this->size;
	// The frame is the root, so it counts as attached from the start and needs no parent to be
	// attached to.
	attachedFlag = true;
}

CFrame::~CFrame ()
{
	// The window goes first, so no platform event can reach the frame while its views are being
	// removed.
	platformFrame.reset ();
	removeAll ();
}

bool CFrame::open (void* systemWin, const PlatformType& systemWindowType, IPlatformFrameConfig* config)
{
	// Opening twice is refused, and X11 embedding is the only window type handled here.
	if (platformFrame || systemWindowType != PlatformType::kX11EmbedWindowID)
		return false;
	SharedPointer<X11::IRunLoop> runLoop;
	// Run loop choice, in order: the one in an X11::FrameConfig, then one from the editor if it
	// provides one, then the process-wide X11::RunLoop.
	if (auto* x11Config = dynamic_cast<X11::FrameConfig*> (config))
		runLoop = x11Config->runLoop;
	if (auto* provider = dynamic_cast<X11::IRunLoopProvider*> (editor); provider && !runLoop)
		runLoop = provider->getX11RunLoop ();
	if (!runLoop)
		runLoop = X11::RunLoop::get ();
	if (!runLoop)
		return false;
	// The X11 window id is carried in the pointer's bits and cut to 32 bits.
	auto parentWindow = static_cast<uint32_t> (reinterpret_cast<uintptr_t> (systemWin));
	platformFrame = createX11PlatformFrame (this, parentWindow, runLoop);
	if (!platformFrame)
		return false;
	invalid ();
	return true;
}

// Order matters: the menu closes and focus is released while the window still exists, observer and
// modal lists are emptied before the views go so no removal callback reaches them, and forget()
// comes last because it may destroy this frame.
void CFrame::close ()
{
	if (platformFrame)
		platformFrame->closeMenu ();
	if (focusView)
		setFocusView (nullptr);
	mouseObservers.clear ();
	modalViews.clear ();
	removeAll ();
	platformFrame.reset ();
	forget ();
}

uint32_t CFrame::getX11Window () const
{
	return platformFrame ? platformFrame->getWindow () : 0;
}

CRect CFrame::getUnzoomedSize () const
{
	return unzoomedSize;
}

bool CFrame::setZoom (double zoomFactor)
{
	// Written as !(> 0) so that NaN is refused along with zero and negative values.
	if (!(zoomFactor > 0.) || !std::isfinite (zoomFactor))
		return false;
	if (platformFrame)
		platformFrame->closeMenu ();
	zoom = zoomFactor;
	transform = CGraphicsTransform ().scale (zoom, zoom);
	// The window size comes from the unzoomed size: 400 x 300 at zoom 1.5 gives a 600 x 450
	// window, with each side rounded to whole pixels.
	CRect newSize (0., 0., std::round (unzoomedSize.getWidth () * zoom),
	               std::round (unzoomedSize.getHeight () * zoom));
	size = newSize;
	mouseableArea = newSize;
	if (platformFrame)
		platformFrame->setSize (static_cast<int> (newSize.getWidth ()), static_cast<int> (newSize.getHeight ()));
	invalid ();
	return true;
}

bool CFrame::setSize (CCoord width, CCoord height)
{
	if (width <= 0. || height <= 0.)
		return false;
	setViewSize (CRect (0., 0., width, height));
	return true;
}

void CFrame::setViewSize (const CRect& rect, bool invalidate)
{
	CRect r (rect);
	r.originize ();
	size = r;
	mouseableArea = r;
	// This runs the other way from setZoom: the unzoomed size is derived from the new window size,
	// so 600 x 450 at zoom 1.5 gives back 400 x 300.
	unzoomedSize = CRect (0., 0., r.getWidth () / zoom, r.getHeight () / zoom);
	if (platformFrame)
		platformFrame->setSize (static_cast<int> (std::round (r.getWidth ())),
		                        static_cast<int> (std::round (r.getHeight ())));
	if (invalidate)
		invalid ();
}

void CFrame::beginEdit (int32_t index)
{
	if (editor)
		editor->beginEdit (index);
}

void CFrame::endEdit (int32_t index)
{
	if (editor)
		editor->endEdit (index);
}

void CFrame::registerMouseObserver (IMouseObserver* observer)
{
	if (observer && std::find (mouseObservers.begin (), mouseObservers.end (), observer) == mouseObservers.end ())
		mouseObservers.push_back (observer);
}

void CFrame::unregisterMouseObserver (IMouseObserver* observer)
{
	mouseObservers.erase (std::remove (mouseObservers.begin (), mouseObservers.end (), observer),
	                      mouseObservers.end ());
}

std::optional<ModalViewSessionID> CFrame::beginModalViewSession (CView* view)
{
	if (!view)
		return {};
	// A view that is not yet attached is added to the frame; an attached view is accepted only as
	// a direct child of the frame.
	if (!view->isAttached ())
		addView (view);
	else if (view->getParentView () != this)
		return {};
	// Session ids count up from 1; sessions nest, and the newest one, at the back of the list, is
	// the active modal view.
	ModalViewSessionID id = nextModalSession++;
	modalViews.emplace_back (id, view);
	return id;
}

bool CFrame::endModalViewSession (ModalViewSessionID sessionID)
{
	// Any session can be ended, not only the newest; what remains keeps its order, and the view is
	// taken out of the frame.
	auto it = std::find_if (modalViews.begin (), modalViews.end (),
	                        [&] (const auto& entry) { return entry.first == sessionID; });
	if (it == modalViews.end ())
		return false;
	CView* view = it->second;
	modalViews.erase (it);
	removeView (view);
	return true;
}

bool CFrame::setModalView (CView* view)
{
	if (!view)
	{
		if (modalViews.empty ())
			return false;
		// A null view ends the newest session, so repeated calls unwind the sessions one at a
		// time.
		return endModalViewSession (modalViews.back ().first);
	}
	return beginModalViewSession (view).has_value ();
}

CView* CFrame::getModalView () const
{
	return modalViews.empty () ? nullptr : modalViews.back ().second;
}

void CFrame::setFocusView (CView* view)
{
	if (view == focusView)
		return;
	// The new view is stored before the old one is told, so looseFocus already sees the new focus.
	CView* old = focusView;
	focusView = view;
	if (old)
		old->looseFocus ();
	// looseFocus may itself have moved the focus elsewhere; in that case that change stands and
	// nothing more is done here.
	if (focusView != view)
		return;
	if (view)
	{
		if (platformFrame)
			platformFrame->takeKeyboardFocus ();
		view->takeFocus ();
	}
	else if (old && platformFrame)
		platformFrame->releaseKeyboardFocus ();
}

bool CFrame::getCurrentMouseLocation (CPoint& where) const
{
	if (!platformFrame || !platformFrame->getCurrentMousePosition (where))
		return false;
	// The platform reports window pixels; the inverse of the zoom transform turns them into
	// children's coordinates.
	transform.inverse ().transform (where);
	return true;
}

CButtonState CFrame::getCurrentMouseButtons () const
{
	return platformFrame ? platformFrame->getCurrentMouseButtons () : CButtonState ();
}

void CFrame::onViewRemoved (CView* view)
{
	if (focusView && isSelfOrDescendant (focusView, view))
		focusView = nullptr;
	// A removed hovered view leaves the hover on the removed view's parent, or on nothing when
	// that parent is the frame, so the next mouse move sends only the entries that are needed.
	if (mouseOverView && isSelfOrDescendant (mouseOverView, view))
		mouseOverView = view->getParentView () == this ? nullptr : view->getParentView ();
	if (dragTargetView && isSelfOrDescendant (dragTargetView, view))
		dragTargetView = nullptr;
	// Every modal session whose view lies in the removed subtree is dropped without ending it.
	modalViews.erase (std::remove_if (modalViews.begin (), modalViews.end (),
	                                  [&] (const auto& entry) { return isSelfOrDescendant (entry.second, view); }),
	                  modalViews.end ());
	if (mouseDownView && isSelfOrDescendant (mouseDownView, view))
		mouseDownView = nullptr;
}

bool CFrame::removeView (CView* view, bool withForget)
{
	return CViewContainer::removeView (view, withForget);
}

bool CFrame::removeAll (bool withForget)
{
	return CViewContainer::removeAll (withForget);
}

void CFrame::idle ()
{
	if (editor)
		editor->doIdleStuff ();
	flushRedraws ();
}

void CFrame::flushRedraws ()
{
	if (platformFrame)
		platformFrame->flush ();
}

CRect CFrame::getDirtyRegion () const
{
	return platformFrame ? platformFrame->getDirtyRegion () : CRect ();
}

void CFrame::invalidRect (const CRect& rect)
{
	if (!platformFrame)
		return;
	CRect r (rect);
	transform.transform (r);
	// The rectangle is converted to window pixels and clipped to the window; bound can leave an
	// empty rectangle, which is then not sent.
	r.bound (size);
	if (!r.isEmpty ())
		platformFrame->invalidRect (r);
}

CPoint& CFrame::localToFrame (CPoint& point) const
{
	return transform.transform (point);
}

CPoint& CFrame::frameToLocal (CPoint& point) const
{
	return transform.inverse ().transform (point);
}

CView* CFrame::viewUnder (const CPoint& where) const
{
	return getViewAt (where, true, true);
}

void CFrame::updateMouseOver (const CPoint& where, const CButtonState& buttons)
{
	// Every view on the path from the frame down to the deepest one under the mouse is
	// "entered"; leaving the path sends exits, innermost first.
	std::vector<CView*> chain;
	// The hit walk works in children's coordinates and converts the point into each container's
	// child space on the way down.
	CPoint p (where);
	frameToLocal (p);
	const CViewContainer* container = this;
	while (container)
	{
		CView* hit = nullptr;
		// Children are tested from the last to the first, so the last one added wins where they
		// overlap; hidden and mouse-disabled views are passed over.
		for (uint32_t i = container->getNbViews (); i-- > 0;)
		{
			CView* child = container->getView (i);
			if (child->isVisible () && child->getMouseEnabled () && child->getViewSize ().pointInside (p))
			{
				hit = child;
				break;
			}
		}
		if (!hit)
			break;
		chain.push_back (hit);
		container = hit->asViewContainer ();
		if (container)
			container->parentToChild (p);
	}
	CView* deepest = chain.empty () ? nullptr : chain.back ();
	if (deepest == mouseOverView)
		return;

	std::vector<CView*> oldChain;
	// The old path is rebuilt from the hovered view up to the frame and stored root first,
	// matching the order of `chain`.
	for (CView* v = mouseOverView; v && v != this; v = v->getParentView ())
		oldChain.insert (oldChain.begin (), v);

	// Each view is told about the mouse in its parent's coordinates.
	auto pointFor = [&] (CView* v) {
		CPoint local (where);
		if (auto* parentView = v->getParentView ())
			parentView->frameToLocal (local);
		return local;
	};
	// The guards keep the old views alive while their exit handlers run, since a handler may
	// remove views.
	std::vector<SharedPointer<CView>> guards (oldChain.begin (), oldChain.end ());
	// Exits go innermost first and skip views still on the new path; with an old path A B C and a
	// new path A D, C exits, then B, and only D is entered.
	for (auto it = oldChain.rbegin (); it != oldChain.rend (); ++it)
	{
		if (std::find (chain.begin (), chain.end (), *it) != chain.end ())
			continue;
		CPoint local = pointFor (*it);
		(*it)->onMouseExited (local, buttons);
		// The observers are copied so a callback may register or unregister observers during the
		// loop.
		auto observers = mouseObservers;
		for (auto* o : observers)
			o->onMouseExited (*it, this);
	}
	// The hover is updated before the entries, so an enter handler already sees its own view as
	// hovered.
	mouseOverView = deepest;
	for (CView* v : chain)
	{
		if (std::find (oldChain.begin (), oldChain.end (), v) != oldChain.end ())
			continue;
		CPoint local = pointFor (v);
		v->onMouseEntered (local, buttons);
		auto observers = mouseObservers;
		for (auto* o : observers)
			o->onMouseEntered (v, this);
	}
}

CMouseEventResult CFrame::platformOnMouseDown (CPoint where, const CButtonState& buttons)
{
	// Holds a reference so that a handler closing the frame cannot destroy it in the middle of
	// this call.
	SharedPointer<CFrame> guard (this);
	CPoint local (where);
	frameToLocal (local);
	if (focusView)
	{
		CRect focusRect (focusView->getViewSize ());
		CPoint inFocusParent (where);
		if (auto* p = focusView->getParentView ())
			p->frameToLocal (inFocusParent);
		// A click outside the focused view takes the focus away before the click is dispatched.
		if (!focusRect.pointInside (inFocusParent))
			setFocusView (nullptr);
	}
	auto observers = mouseObservers;
	for (auto* o : observers)
		if (o->onMouseDown (this, local, buttons) == kMouseEventHandled)
			return kMouseEventHandled;
	if (CView* modal = getModalView ())
	{
		CPoint p (local);
		// With a modal view, a click that misses it is swallowed rather than passed to the views
		// under it.
		if (!modal->isVisible () || !modal->hitTest (p, buttons))
			return kMouseEventHandled;
		SharedPointer<CView> modalGuard (modal);
		CMouseEventResult result = modal->onMouseDown (p, buttons);
		// The modal view is recorded as the mouse-down target only if it took the click and is
		// still attached.
		mouseDownView = result == kMouseEventHandled && modal->isAttached () ? modal : nullptr;
		return result;
	}
	CPoint p (where);
	return CViewContainer::onMouseDown (p, buttons);
}

CMouseEventResult CFrame::platformOnMouseMoved (CPoint where, const CButtonState& buttons)
{
	SharedPointer<CFrame> guard (this);
	CPoint local (where);
	frameToLocal (local);
	updateMouseOver (where, buttons);
	auto observers = mouseObservers;
	for (auto* o : observers)
		if (o->onMouseMoved (this, local, buttons) == kMouseEventHandled)
			return kMouseEventHandled;
	// The modal view gets moves only while no button press is being tracked.
	if (CView* modal = getModalView (); modal && !mouseDownView)
	{
		CPoint p (local);
		return modal->hitTest (p, buttons) ? modal->onMouseMoved (p, buttons) : kMouseEventHandled;
	}
	CPoint p (where);
	return CViewContainer::onMouseMoved (p, buttons);
}

CMouseEventResult CFrame::platformOnMouseUp (CPoint where, const CButtonState& buttons)
{
	SharedPointer<CFrame> guard (this);
	CPoint p (where);
	CMouseEventResult result = CViewContainer::onMouseUp (p, buttons);
	// The hover is recomputed with no buttons, as the release may end on another view.
	updateMouseOver (where, 0);
	return result;
}

CMouseEventResult CFrame::platformOnMouseExited (CPoint where, const CButtonState& buttons)
{
	SharedPointer<CFrame> guard (this);
	// While a button is held the hover state is kept, so the pressed view keeps getting its
	// events.
	if (mouseDownView)
		return kMouseEventHandled;
	// A point far outside every view empties the new path, so the whole hovered path gets exits.
	updateMouseOver (CPoint (-1e9, -1e9), buttons);
	return kMouseEventHandled;
}

bool CFrame::platformOnMouseWheel (CPoint where, const CMouseWheelAxis& axis, float distance,
                                   const CButtonState& buttons)
{
	SharedPointer<CFrame> guard (this);
	if (CView* modal = getModalView ())
	{
		CPoint p (where);
		frameToLocal (p);
		return modal->hitTest (p, buttons) && modal->onWheel (p, axis, distance, buttons);
	}
	return CViewContainer::onWheel (where, axis, distance, buttons);
}

bool CFrame::platformOnKeyDown (VstKeyCode& key)
{
	SharedPointer<CFrame> guard (this);
	if (focusView)
	{
		SharedPointer<CView> focusGuard (focusView);
		// A view returns -1 for a key it did not use.
		if (focusView->onKeyDown (key) != -1)
			return true;
	}
	return false;
}

bool CFrame::platformOnKeyUp (VstKeyCode& key)
{
	if (focusView)
	{
		SharedPointer<CView> focusGuard (focusView);
		return focusView->onKeyUp (key) != -1;
	}
	return false;
}

void CFrame::platformOnFocusLost ()
{
	SharedPointer<CFrame> guard (this);
	if (focusView)
		setFocusView (nullptr);
}

void CFrame::platformDrawRect (CDrawContext* context, const CRect& rect)
{
	drawRect (context, rect);
}

CView* CFrame::dropTargetViewAt (const CPoint& where) const
{
	CPoint p (where);
	frameToLocal (p);
	CView* view = getViewAt (p, true);
	// The drop goes to the deepest view under the point that has a drop target, or to its nearest
	// ancestor that has one.
	for (CView* v = view; v; v = v->getParentView ())
		if (v->getDropTarget ())
			return v;
	return nullptr;
}

DragOperation CFrame::platformOnDragEnter (DragEventData data)
{
	dragTargetView = dropTargetViewAt (data.pos);
	if (!dragTargetView)
		return DragOperation::None;
	// The hit test uses window pixels, while the drop target gets the position in children's
	// coordinates.
	frameToLocal (data.pos);
	return dragTargetView->getDropTarget ()->onDragEnter (data);
}

DragOperation CFrame::platformOnDragMove (DragEventData data)
{
	CView* target = dropTargetViewAt (data.pos);
	frameToLocal (data.pos);
	// When the target changes, the old one gets a leave before the new one gets an enter, and that
	// enter stands for this move.
	if (target != dragTargetView)
	{
		if (dragTargetView)
			dragTargetView->getDropTarget ()->onDragLeave (data);
		dragTargetView = target;
		if (target)
			return target->getDropTarget ()->onDragEnter (data);
		return DragOperation::None;
	}
	return target ? target->getDropTarget ()->onDragMove (data) : DragOperation::None;
}

void CFrame::platformOnDragLeave (DragEventData data)
{
	frameToLocal (data.pos);
	if (dragTargetView)
		dragTargetView->getDropTarget ()->onDragLeave (data);
	dragTargetView = nullptr;
}

bool CFrame::platformOnDrop (DragEventData data)
{
	CView* target = dropTargetViewAt (data.pos);
	frameToLocal (data.pos);
	// The drag ends here whether or not there is a target to take the drop.
	dragTargetView = nullptr;
	return target && target->getDropTarget ()->onDrop (data);
}

void CFrame::platformOnParentResized (int width, int height)
{
	if (parentResized)
		parentResized (width, height);
}

} // namespace VSTGUI
