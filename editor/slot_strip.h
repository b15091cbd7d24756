#pragma once

#include "editor/fx_view.h"
#include "editor/panel_context.h"
#include "platform/ui/vstgui.h"

#include <array>
#include <string>
#include <vector>

class GaterContainer;
class LooperContainer;
class UnitContainer;

// The four slot rows of the window: each row's drag handle, effect selector, bypass button
// and effect panel; dragging a row onto another swaps their effects and bypass states; an
// effect held by one slot is disabled in the other slots' selectors. Its controls report to
// the panel context's listener like every other control; its drag handles report to the strip,
// which swaps the rows through the panel context's edits. It hears the selectors' changes.
class SlotStrip : public FxMoverListener, public ParameterSubscriber
{
public:
	static constexpr int kNumSlots = 4;

	explicit SlotStrip (EditorHost& host) : host (host) {}

	// Adds the four rows to `main`, which spans the whole window at its base size.
	void buildRows (VSTGUI::CViewContainer* main, VSTGUI::CFontDesc* labelFont, const PanelContext& context);
	// Adds the invisible label that carries a row's picture while it is dragged; it must lie
	// above the rows and the bottom bar.
	void buildDragLabel (VSTGUI::CViewContainer* main);
	// The views are gone with the window.
	void forgetViews ();

	void updateMenuItems ();

	// The slot that holds `effect` (searched 1 to 4), as 0..3, or -1.
	int slotHolding (int effect) const;
	// The panels of the slots holding the GATER and the LOOPER; null when no slot holds it.
	GaterContainer* gaterPanel () const;
	LooperContainer* looperPanel () const;

	FxView* getFxView (int slot) const { return slot >= 0 && slot < kNumSlots ? fxViews[slot] : nullptr; }
	UnitContainer* getSlotRow (int slot) const { return slot >= 0 && slot < kNumSlots ? slotRows[slot] : nullptr; }
	VSTGUI::COptionMenu* getSelector (int slot) const
	{
		return slot >= 0 && slot < kNumSlots ? effectSelectors[slot] : nullptr;
	}

	// FxMoverListener
	void setFxUnitIndex (VSTGUI::CPoint& where, FxMover* handle) override;
	void moveFxUnit (VSTGUI::CPoint& where, FxMover* handle) override;
	void dropFxUnit (VSTGUI::CPoint& where, FxMover* handle) override;

	// ParameterSubscriber: a selector changed; its row shows the effect's panel.
	void parameterChanged (int32_t id, double value) override;

private:
	void buildRow (int slot, const std::vector<std::string>& effectNames, VSTGUI::CFontDesc* labelFont);

	EditorHost& host;
	PanelContext context;
	VSTGUI::CViewContainer* mainContainer {nullptr};
	std::array<UnitContainer*, kNumSlots> slotRows {};
	std::array<FxMover*, kNumSlots> movers {};
	std::array<VSTGUI::COptionMenu*, kNumSlots> effectSelectors {};
	std::array<FxView*, kNumSlots> fxViews {};
	VSTGUI::CTextLabel* dragLabel {nullptr};
	VSTGUI::SharedPointer<VSTGUI::CBitmap> dragPicture;
};
