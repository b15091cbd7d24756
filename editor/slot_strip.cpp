/*
 * Builds the four slot rows from the host's current parameters and keeps them in step with the
 * effect selectors. Effect choices are not cached: each check reads the host's normalized value
 * and rounds it with effectIndexOf. A drag of a row arrives as setFxUnitIndex on press, moveFxUnit
 * while moving and dropFxUnit on release. The press records the source row and a snapshot, the
 * moves show that snapshot in the drag label, and the drop swaps the two slots' selector and
 * bypass parameters. The row views never move: the swapped parameters come back through
 * parameterChanged, and each row then shows its new effect.
 */
#include "editor/slot_strip.h"

#include "editor/controls/push_button.h"
#include "editor/unit_container.h"
#include "editor/views/fx_panels.h"
#include "editor/view_utils.h"
#include "engine/parameters.h"

#include <cmath>

using namespace VSTGUI;

namespace {

const CColor kDarkColour (25, 25, 25, 255);
const CColor kRowColour (70, 80, 90, 255);
const CColor kSelectorColour (0, 174, 239, 255);

// Maps a normalized value to an effect index: 0 gives 0 and 1 gives kMaxEffectIndex, with halfway
// values rounded away from zero.
int effectIndexOf (double value)
{
	return static_cast<int> (std::lround (value * kMaxEffectIndex));
}

} // namespace

void SlotStrip::buildRows (CViewContainer* main, CFontDesc* labelFont, const PanelContext& panelContext)
{
	mainContainer = main;
	context = panelContext;
	for (int slot = 0; slot < kNumSlots; ++slot)
		buildRow (slot, parameterTable ()[kFx1Id + slot].scale->names, labelFont);
}

void SlotStrip::buildRow (int slot, const std::vector<std::string>& effectNames, CFontDesc* labelFont)
{
	// Rows start at y 100 and are 80 px apart with a height of 75, so slot 2 spans 260..335.
	// dropFxUnit's thresholds depend on these tops.
	const double top = 100. + 80. * slot;
	auto* row = new UnitContainer (CRect (30, top, 730, top + 75));
	row->colour = kRowColour;
	slotRows[slot] = row;

	movers[slot] = new FxMover (CRect (2, 2, 18, 18), this);
	row->addView (movers[slot]);

	auto* selectorBox = new UnitContainer (CRect (30, 27, 120, 47));
	selectorBox->colour = kDarkColour;
	row->addView (selectorBox);

	// A selector's menu entries are added in effect order, so entry i stands for effect i.
	// updateMenuItems relies on this.
	auto* selector = new COptionMenu (CRect (30, 27, 120, 47), context.listener, kFx1Id + slot);
	selector->setFrameColor (kSelectorColour);
	selector->setBackColor (CColor (0, 174, 239, 96));
	selector->setFrameWidth (1.);
	for (const auto& name : effectNames)
		selector->addEntry (name.c_str ());
	selector->setValueNormalized (static_cast<float> (host.getParameter (kFx1Id + slot)));
	effectSelectors[slot] = selector;
	context.enter (selector);
	// The strip subscribes only to the selectors. Bypass changes reach the button through the
	// listener's own control bookkeeping.
	context.subscribe (kFx1Id + slot, this);
	row->addView (selector);

	row->addView (makeLabel (CRect (160, 44, 230, 80), parameterTable ()[kFx1Bypass + slot].label.c_str (), labelFont, kWhiteCColor));

	auto* bypass = new PushButton (CRect (185, 30, 200, 45), context.listener, kFx1Bypass + slot);
	bypass->setButtonPix (context.noBitmap, 2);
	bypass->toggleMode = true;
	bypass->setValueNormalized (static_cast<float> (host.getParameter (kFx1Bypass + slot)));
	context.enter (bypass);
	row->addView (bypass);

	// The panel is built with the slot number and shows that slot's effect.
	fxViews[slot] = new FxView (CRect (240, 5, 690, 70), context, slot);
	row->addView (fxViews[slot]);
	mainContainer->addView (row);
}

void SlotStrip::buildDragLabel (CViewContainer* main)
{
	// The label starts empty and hidden. setFxUnitIndex gives it a picture, and moveFxUnit sizes
	// and shows it.
	dragLabel = new CTextLabel (CRect (0, 0, 0, 0));
	dragLabel->setTransparency (true);
	dragLabel->setStyle (kNoTextStyle);
	dragLabel->setVisible (false);
	dragLabel->setMouseEnabled (false);
	main->addView (dragLabel);
}

void SlotStrip::forgetViews ()
{
	// Only these pointers are cleared. The row, selector and panel arrays keep their old values
	// until the next buildRows overwrites them.
	mainContainer = nullptr;
	dragLabel = nullptr;
	dragPicture = nullptr;
}

void SlotStrip::updateMenuItems ()
{
	// All four effects are read first, because each menu depends on the other slots.
	std::array<int, kNumSlots> effects {};
	for (int slot = 0; slot < kNumSlots; ++slot)
		effects[slot] = effectIndexOf (host.getParameter (kFx1Id + slot));
	for (int slot = 0; slot < kNumSlots; ++slot)
	{
		auto* menu = effectSelectors[slot];
		if (!menu)
			continue;
		// Re-enabling every entry first undoes the disabling left by the previous state.
		for (int entry = 0; entry < menu->getNbEntries (); ++entry)
			menu->getEntry (entry)->setEnabled (true);
		for (int other = 0; other < kNumSlots; ++other)
		{
			const int taken = effects[other];
			// NO FX may appear in any number of slots. An effect that this slot also shows stays
			// selectable in its own menu.
			if (other == slot || taken == kNoFx || taken == effects[slot])
				continue;
			// For example, with slots holding 3, 5, NO FX and 3, slot 0's menu disables only entry
			// 5, and slot 2's menu disables 3 and 5.
			if (auto* item = menu->getEntry (taken))
				item->setEnabled (false);
		}
	}
}

int SlotStrip::slotHolding (int effect) const
{
	// The lowest slot wins when two slots report the same effect.
	for (int slot = 0; slot < kNumSlots; ++slot)
		if (effectIndexOf (host.getParameter (kFx1Id + slot)) == effect)
			return slot;
	return -1;
}

void SlotStrip::parameterChanged (int32_t id, double value)
{
	const int slot = id - kFx1Id;
	// Only the four selector ids are handled. Other ids are ignored.
	if (slot < 0 || slot >= kNumSlots)
		return;
	if (auto* view = fxViews[slot])
		view->setParameter (id, value);
	// The GATER or LOOPER panel may now sit in another slot, so both panels re-read their
	// parameters.
	if (auto* gater = gaterPanel ())
		gater->readParameters ();
	if (auto* looper = looperPanel ())
		looper->readParameters ();
	updateMenuItems ();
	if (auto* selector = effectSelectors[slot])
		selector->invalid ();
}

GaterContainer* SlotStrip::gaterPanel () const
{
	// Found through the parameters, so the panel follows its effect to whatever slot holds it.
	const FxView* view = getFxView (slotHolding (kGater));
	return view ? view->gaterPanel : nullptr;
}

LooperContainer* SlotStrip::looperPanel () const
{
	const FxView* view = getFxView (slotHolding (kLooper));
	return view ? view->looperPanel : nullptr;
}

void SlotStrip::setFxUnitIndex (CPoint& where, FxMover* handle)
{
	if (!mainContainer || !handle || !handle->getParentView ())
		return;
	// The press is given relative to the handle's parent. Adding that parent's rect turns it into
	// main-container coordinates, the space the row rects use.
	CPoint press (where);
	const CRect parentRect = frameRectOf (handle->getParentView ());
	press.offset (parentRect.left, parentRect.top);
	// If no row contains the press, sourceRow stays -1 and the later move and drop calls do
	// nothing.
	int row = -1;
	for (int slot = 0; slot < kNumSlots; ++slot)
		if (slotRows[slot] && slotRows[slot]->getViewSize ().pointInside (press))
			row = slot;
	handle->sourceRow = row;
	if (row < 0)
		return;
	handle->sourceRowView = slotRows[row];

	auto* frame = mainContainer->getFrame ();
	if (!frame)
		return;
	// The snapshot is rendered at the frame's zoom and then tagged with that scale, so it draws
	// sharp at the zoomed size.
	const double s = frame->getZoom ();
	const CRect window = mainContainer->getViewSize ();
	if (auto offscreen = COffscreenContext::create (frame, window.getWidth () * s, window.getHeight () * s, 1.))
	{
		offscreen->beginDraw ();
		// The whole frame is drawn. The back offset below then shows only the part under the
		// source row.
		frame->drawRect (offscreen, frame->getViewSize ());
		offscreen->endDraw ();
		dragPicture = offscreen->getBitmap ();
		if (auto* platform = dragPicture->getPlatformBitmap ())
			platform->setScaleFactor (s);
		dragLabel->setBackground (dragPicture);
		dragLabel->setBackOffset (slotRows[row]->getViewSize ().getTopLeft ());
	}
}

void SlotStrip::moveFxUnit (CPoint& where, FxMover* handle)
{
	if (!mainContainer || !handle || handle->sourceRow < 0 || handle->sourceRow >= kNumSlots)
		return;
	// The picture stays at the row's x and follows only the pointer's y.
	const CRect rowRect = slotRows[handle->sourceRow]->getViewSize ();
	CRect labelRect (rowRect);
	// where.y is relative to the source row, so adding the row's top places the label in
	// main-container coordinates.
	labelRect.moveTo (rowRect.left, where.y + rowRect.top);
	dragLabel->invalid ();
	dragLabel->setViewSize (labelRect);
	dragLabel->setVisible (true);
	dragLabel->invalid ();
	// The source row is hidden so that only its picture appears to move.
	slotRows[handle->sourceRow]->setVisible (false);
	mainContainer->invalid ();
}

void SlotStrip::dropFxUnit (CPoint& where, FxMover* handle)
{
	if (!mainContainer || !handle || handle->sourceRow < 0 || handle->sourceRow >= kNumSlots)
		return;
	const int a = handle->sourceRow;
	const double y = where.y + slotRows[a]->getViewSize ().top;
	// The thresholds lie halfway between row tops. For example, y 250 gives target 2, whose
	// expected top is 260.
	const int target = y < 140. ? 0 : y < 220. ? 1 : y < 300. ? 2 : 3;
	const double expectedTop = 100. + 80. * target;
	int c = -1;
	// The target row is looked up by its top, allowing 1 px of tolerance.
	for (int slot = 0; slot < kNumSlots; ++slot)
		if (std::abs (slotRows[slot]->getViewSize ().top - expectedTop) <= 1.)
		{
			c = slot;
			break;
		}
	if (c >= 0 && c != a)
	{
		// The four values are read before the edit so that each slot receives the other's previous
		// values.
		const auto e = static_cast<float> (host.getParameter (kFx1Id + a));
		const auto f = static_cast<float> (host.getParameter (kFx1Id + c));
		const auto g = static_cast<float> (host.getParameter (kFx1Bypass + a));
		const auto h = static_cast<float> (host.getParameter (kFx1Bypass + c));
		// All four changes go out as one edit. Dropping a row onto itself or outside any row
		// changes nothing.
		context.edit ({{kFx1Id + a, f}, {kFx1Id + c, e}, {kFx1Bypass + a, h}, {kFx1Bypass + c, g}});
	}
	dragLabel->invalid ();
	dragLabel->setVisible (false);
	// The snapshot is released once the drop ends.
	dragLabel->setBackground (nullptr);
	dragPicture = nullptr;
	slotRows[a]->setVisible (true);
	mainContainer->invalid ();
}
