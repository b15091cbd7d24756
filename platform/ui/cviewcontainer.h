#pragma once

#include "cview.h"

#include <functional>
#include <vector>

namespace VSTGUI {

// A view that holds child views (in drawing order: later children draw on top and get the
// mouse first). It owns one reference to each child. Children are placed in the container's
// own coordinates, (0, 0) being its top-left corner.
class CViewContainer : public CView
{
public:
	explicit CViewContainer (const CRect& size);
	~CViewContainer () override;

	virtual bool addView (CView* view);
	virtual bool addView (CView* view, CView* before);
	virtual bool removeView (CView* view, bool withForget = true);
	virtual bool removeAll (bool withForget = true);
	virtual bool changeViewZOrder (CView* view, uint32_t newIndex);
	bool isChild (CView* view, bool deep = false) const;
	uint32_t getNbViews () const { return static_cast<uint32_t> (children.size ()); }
	CView* getView (uint32_t index) const;
	// Topmost visible child under `where` (container coordinates); with `deep` the search goes
	// into nested containers.
	CView* getViewAt (const CPoint& where, bool deep = false, bool mustbeMouseEnabled = false) const;
	void forEachChild (const std::function<void (CView*)>& proc) const;

	virtual void setBackgroundColor (const CColor& color);
	const CColor& getBackgroundColor () const { return backgroundColor; }
	void setBackgroundOffset (const CPoint& offset) { backgroundOffset = offset; }
	const CPoint& getBackgroundOffset () const { return backgroundOffset; }
	virtual void drawBackgroundRect (CDrawContext* context, const CRect& rect);

	// Maps the children's coordinates into the container's (zoom of the frame, for example).
	virtual void setTransform (const CGraphicsTransform& t);
	const CGraphicsTransform& getTransform () const { return transform; }

	void draw (CDrawContext* context) override;
	void drawRect (CDrawContext* context, const CRect& updateRect) override;
	CMouseEventResult onMouseDown (CPoint& where, const CButtonState& buttons) override;
	CMouseEventResult onMouseUp (CPoint& where, const CButtonState& buttons) override;
	CMouseEventResult onMouseMoved (CPoint& where, const CButtonState& buttons) override;
	CMouseEventResult onMouseCancel () override;
	bool onWheel (const CPoint& where, const CMouseWheelAxis& axis, const float& distance,
	              const CButtonState& buttons) override;
	bool hitTest (const CPoint& where, const CButtonState& buttons = -1) override;
	// Rectangles in the children's coordinates.
	void invalidRect (const CRect& rect) override;
	void invalid () override
	{
		if (parent && visible && alphaValue > 0.f)
			parent->invalidRect (size);
	}
	void setDirty (bool state = true) override;
	void setAlphaValue (float alpha) override;
	bool attached (CView* parent) override;
	bool removed (CView* parent) override;
	CViewContainer* asViewContainer () override { return this; }
	const CViewContainer* asViewContainer () const override { return this; }
	CPoint& localToFrame (CPoint& point) const override;
	CPoint& frameToLocal (CPoint& point) const override;

	// Converts a point from the container's parent coordinates to its children's.
	CPoint& parentToChild (CPoint& point) const;
	CPoint& childToParent (CPoint& point) const;

	CView* getMouseDownView () const { return mouseDownView; }
	void setMouseDownView (CView* view) { mouseDownView = view; }

protected:
	void drawChildren (CDrawContext* context, const CRect& updateRectInChildSpace);

	std::vector<CView*> children;
	CColor backgroundColor {kBlackCColor};
	CPoint backgroundOffset;
	CGraphicsTransform transform;
	CView* mouseDownView {nullptr};
};

} // namespace VSTGUI
