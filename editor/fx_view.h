#pragma once

#include "editor/panel_context.h"
#include "engine/parameters.h"
#include "platform/ui/vstgui.h"

#include <array>

class GaterContainer;
class LooperContainer;

// A slot row's effect area: one prepared panel per effect index, of which only the slot's
// current effect is visible and bound to the parameters.
class FxView : public VSTGUI::CViewContainer
{
public:
	static constexpr int kNumPanels = kNumEffects;

	FxView (const VSTGUI::CRect& size, const PanelContext& context, int slotIndex);

	// Shows the panel for a selector value of this row (ids 1..4 only).
	void setParameter (int32_t id, double value);

	// The menu a right-click at `where` (frame coordinates) opens over this row: the
	// looper's slice menu or the gater's pattern menu while the row holds that effect.
	enum class PatternMenu
	{
		none,
		loop,
		gater
	};
	PatternMenu patternMenuAt (const VSTGUI::CPoint& where) const;
	// Binds the visible panel's controls to their parameters.
	void setControl ();

	VSTGUI::CViewContainer* getPanel (int index) const;
	int visiblePanel () const;

	PanelContext context;
	std::array<VSTGUI::CViewContainer*, kNumPanels> panels {};
	GaterContainer* gaterPanel {nullptr};
	LooperContainer* looperPanel {nullptr};
	int slotIndex;

private:
	void showPanel (int index);
	int currentIndex () const;
};

// The handle in a row's top-left corner that drags the row onto another.
class FxMover;

// What a row's drag handle reports: the press that picks its row up, each move, the drop.
// Positions are the handle's own.
class FxMoverListener
{
public:
	virtual ~FxMoverListener () = default;
	virtual void setFxUnitIndex (VSTGUI::CPoint& where, FxMover* handle) = 0;
	virtual void moveFxUnit (VSTGUI::CPoint& where, FxMover* handle) = 0;
	virtual void dropFxUnit (VSTGUI::CPoint& where, FxMover* handle) = 0;
};

class FxMover : public VSTGUI::CView
{
public:
	FxMover (const VSTGUI::CRect& size, FxMoverListener* listener);

	void draw (VSTGUI::CDrawContext* context) override;
	VSTGUI::CMouseEventResult onMouseDown (VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;
	VSTGUI::CMouseEventResult onMouseMoved (VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;
	VSTGUI::CMouseEventResult onMouseUp (VSTGUI::CPoint& where, const VSTGUI::CButtonState& buttons) override;

	FxMoverListener* listener;
	bool dragging {false};
	int sourceRow {-1};
	VSTGUI::CView* sourceRowView {nullptr};
};
