#pragma once

#include "cbitmap.h"
#include "cdrawcontext.h"
#include "cgraphics.h"
#include "dragging.h"

namespace VSTGUI {

class CFrame;
class CViewContainer;

// The base of everything drawn in a frame. A view's size is a rectangle in its parent's
// coordinates; mouse positions arrive in the same coordinates.
class CView : public CBaseObject
{
public:
	explicit CView (const CRect& size);
	CView (const CView&) = delete;
	CView& operator= (const CView&) = delete;
	~CView () override;

	virtual void draw (CDrawContext* context);
	// Draws the part inside `updateRect` (parent coordinates); the default draws everything.
	virtual void drawRect (CDrawContext* context, const CRect& updateRect);
	virtual bool checkUpdate (const CRect& updateRect) const { return updateRect.rectOverlap (size); }

	virtual CMouseEventResult onMouseDown (CPoint& where, const CButtonState& buttons);
	virtual CMouseEventResult onMouseUp (CPoint& where, const CButtonState& buttons);
	virtual CMouseEventResult onMouseMoved (CPoint& where, const CButtonState& buttons);
	virtual CMouseEventResult onMouseCancel ();
	virtual CMouseEventResult onMouseEntered (CPoint& where, const CButtonState& buttons);
	virtual CMouseEventResult onMouseExited (CPoint& where, const CButtonState& buttons);
	virtual bool onWheel (const CPoint& where, const CMouseWheelAxis& axis, const float& distance,
	                      const CButtonState& buttons);
	// Return 1 when the key was used, −1 otherwise.
	virtual int32_t onKeyDown (VstKeyCode& keyCode);
	virtual int32_t onKeyUp (VstKeyCode& keyCode);
	virtual bool hitTest (const CPoint& where, const CButtonState& buttons = -1);

	virtual void setViewSize (const CRect& rect, bool invalid = true);
	const CRect& getViewSize () const { return size; }
	CCoord getWidth () const { return size.getWidth (); }
	CCoord getHeight () const { return size.getHeight (); }
	virtual void setMouseableArea (const CRect& rect) { mouseableArea = rect; }
	const CRect& getMouseableArea () const { return mouseableArea; }
	virtual bool sizeToFit () { return false; }

	virtual void setVisible (bool state);
	bool isVisible () const { return visible && alphaValue > 0.f; }
	virtual void setAlphaValue (float alpha);
	float getAlphaValue () const { return alphaValue; }
	virtual void setTransparency (bool state);
	bool getTransparency () const { return transparent; }
	virtual void setMouseEnabled (bool state) { mouseEnabled = state; }
	bool getMouseEnabled () const { return mouseEnabled; }
	void setWantsFocus (bool state) { wantsFocus = state; }
	bool getWantsFocus () const { return wantsFocus; }

	// Schedules a redraw of the whole view / of `rect` (parent coordinates).
	virtual void invalid () { invalidRect (size); }
	virtual void invalidRect (const CRect& rect);
	virtual void setDirty (bool state = true);
	bool isDirty () const { return dirty; }

	virtual void setBackground (CBitmap* background);
	CBitmap* getBackground () const { return background; }
	void setBackOffset (const CPoint& offset) { backOffset = offset; }
	const CPoint& getBackOffset () const { return backOffset; }

	virtual void setDropTarget (const SharedPointer<IDropTarget>& target) { dropTarget = target; }
	const SharedPointer<IDropTarget>& getDropTarget () const { return dropTarget; }

	// Keyboard focus, for views that edit text.
	virtual void takeFocus () {}
	virtual void looseFocus () {}

	virtual bool attached (CView* parent);
	virtual bool removed (CView* parent);
	bool isAttached () const { return attachedFlag; }
	CView* getParentView () const { return parent; }
	CViewContainer* getParentContainer () const;
	CFrame* getFrame () const;
	virtual CViewContainer* asViewContainer () { return nullptr; }
	virtual const CViewContainer* asViewContainer () const { return nullptr; }

	// From parent coordinates to the frame window's device pixels (zoom included).
	CGraphicsTransform getGlobalTransform () const;
	// A point in this view's coordinate space (a container's children's space) to and from the
	// frame window's device pixels.
	virtual CPoint& localToFrame (CPoint& point) const;
	virtual CPoint& frameToLocal (CPoint& point) const;


protected:
	CRect size;
	CRect mouseableArea;
	SharedPointer<CBitmap> background;
	SharedPointer<IDropTarget> dropTarget;
	CPoint backOffset;
	CView* parent {nullptr};
	float alphaValue {1.f};
	bool visible {true};
	bool transparent {false};
	bool mouseEnabled {true};
	bool wantsFocus {false};
	bool dirty {false};
	bool attachedFlag {false};
};

} // namespace VSTGUI
