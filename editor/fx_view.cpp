/*
 * Builds and switches a slot row's effect panels. The constructor makes one panel per effect index
 * inside a background container, with an empty panel at kNoFx. It shows the panel that the row's
 * selector parameter names and binds that panel's controls. setParameter later swaps the visible
 * panel when a selector changes, and setControl re-binds it. FxMover is a separate drag handle
 * that only forwards a left-button press, its moves and its release to its listener.
 */
#include "fx_view.h"

#include "editor/views/fx_panels.h"
#include "editor/param_container.h"
#include "editor/view_utils.h"
#include "engine/parameters.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <string>
#include <vector>

using namespace VSTGUI;

namespace {

// The panels are built in this order, which fixes only the order of the children; effects
// missing here follow in index order.
constexpr int kBuildingOrder[] = {kReverb,   kDistofuzz, kSynthverb, kRageclip, kFourBandFuzz, kStChorus,
                                  kOverdrive, kFlanger,  kDelay,     kLpFilter, kHpFilter,     kBpFilter,
                                  kPhaser,   kAutopan,   kBitReducer, kGater,   kVibrato,      kLooper};

// Starts from the fixed list and appends each effect it lacks, so every effect above kNoFx is
// built exactly once even when the list is edited.
std::vector<int> buildingOrder ()
{
	std::vector<int> order (std::begin (kBuildingOrder), std::end (kBuildingOrder));
	// kNoFx is skipped because the constructor builds its empty panel separately.
	for (int effect = kNoFx + 1; effect < kNumEffects; ++effect)
		if (std::find (order.begin (), order.end (), effect) == order.end ())
			order.push_back (effect);
	return order;
}

// Switches become toggle buttons and selectors become option menus; every other kind becomes a
// knob.
ParamContainer::ControlType controlTypeOf (const ParamInfo& info)
{
	switch (info.valueKind)
	{
	case ValueKind::Switch: return ParamContainer::kButton;
	case ValueKind::Selector: return ParamContainer::kMenu;
	default: return ParamContainer::kKnob;
	}
}

// An effect's panel as the parameter table describes it: a control per panel parameter,
// its kind from the parameter's kind, menus listing a selector's entries.
ParamContainer* makeParamPanel (const CRect& size, const PanelContext& context, int slotIndex, const EffectInfo& effect)
{
	auto* params = new ParamContainer (size, context, slotIndex);
	std::vector<ParamContainer::ControlType> types;
	std::vector<std::string> captions;
	for (const int32_t id : effect.panel)
	{
		const ParamInfo& info = parameterTable ()[id];
		types.push_back (controlTypeOf (info));
		captions.push_back (info.label);
	}
	// The types and menu entries must be stored before addControls, which reads both while it
	// creates the controls.
	params->addType (types);
	for (size_t i = 0; i < effect.panel.size (); ++i)
		if (types[i] == ParamContainer::kMenu)
			params->addMenuItem (parameterTable ()[effect.panel[i]].scale->names, effect.panel[i]);
	params->addControls (effect.panel);
	params->addLabels (captions);
	return params;
}

// Rounds to the nearest index rather than truncating, so a stored value slightly below k /
// kMaxEffectIndex still selects effect k.
int effectIndexOf (double value)
{
	return static_cast<int> (std::lround (value * kMaxEffectIndex));
}

} // namespace

FxView::FxView (const CRect& size, const PanelContext& context, int slotIndex)
: CViewContainer (size), context (context), slotIndex (slotIndex)
{
	setTransparency (true);
	// Children are placed relative to the container, so the panels use a rect at the origin rather
	// than this view's own position.
	const CRect inner (0, 0, size.getWidth (), size.getHeight ());
	auto* container = new CViewContainer (inner);
	container->setBackgroundColor (CColor (70, 80, 90, 255));

	auto* empty = new CViewContainer (inner);
	empty->setTransparency (true);
	panels[kNoFx] = empty;
	container->addView (empty);

	for (const int effect : buildingOrder ())
	{
		CViewContainer* panel = nullptr;
		if (effect == kGater)
			panel = gaterPanel = new GaterContainer (inner, context);
		else if (effect == kLooper)
			panel = looperPanel = new LooperContainer (inner, context);
		else
			panel = makeParamPanel (inner, context, slotIndex, effectTable ()[effect]);
		panels[effect] = panel;
		container->addView (panel);
	}
	// Only the current effect's panel is made visible; all the others are hidden here.
	showPanel (currentIndex ());
	addView (container);
	setControl ();
}

int FxView::currentIndex () const
{
	if (!context.host)
		return 0;
	// The row's selector is the parameter just after its slot index. Without a host the row shows
	// the empty panel.
	return effectIndexOf (context.host->getParameter (slotIndex + 1));
}

CViewContainer* FxView::getPanel (int index) const
{
	return index >= 0 && index < kNumPanels ? panels[index] : nullptr;
}

int FxView::visiblePanel () const
{
	for (int i = 0; i < kNumPanels; ++i)
		if (panels[i] && panels[i]->isVisible ())
			return i;
	return -1;
}

void FxView::showPanel (int index)
{
	for (int i = 0; i < kNumPanels; ++i)
		if (panels[i])
			panels[i]->setVisible (i == index);
}

void FxView::setParameter (int32_t id, double value)
{
	if (id < kFx1Id || id > kFx1Id + 3)
		return;
	// The panel follows the value passed in, while setControl reads the host's current selector
	// value to decide what to bind.
	showPanel (effectIndexOf (value));
	setControl ();
}

FxView::PatternMenu FxView::patternMenuAt (const CPoint& where) const
{
	const int effect = currentIndex ();
	// Only the looper and gater offer a menu, and only for a click inside this row's frame rect.
	if ((effect != kLooper && effect != kGater) || !frameRectOf (this).pointInside (where))
		return PatternMenu::none;
	return effect == kLooper ? PatternMenu::loop : PatternMenu::gater;
}

void FxView::setControl ()
{
	const int x = currentIndex ();
	// Index 0 is the empty panel, which has no controls; an out-of-range index, a missing panel or
	// a missing host binds nothing.
	if (x <= 0 || x >= kNumPanels || !panels[x] || !context.host)
		return;
	panels[x]->forEachChild ([&] (CView* child) {
		auto* control = dynamic_cast<CControl*> (child);
		// Children that are not controls, or that carry tag −1, are not tied to a parameter and
		// are skipped.
		if (!control || control->getTag () == -1)
			return;
		// The control is entered in the registry before it takes the host's value, so later host
		// changes also reach it.
		context.enter (control);
		control->setValueNormalized (static_cast<float> (context.host->getParameter (control->getTag ())));
	});
}

FxMover::FxMover (const CRect& size, FxMoverListener* listener) : CView (size), listener (listener) {}

void FxMover::draw (CDrawContext* context)
{
	context->setDrawMode (kAntiAliasing);
	auto path = owned (context->createRoundRectGraphicsPath (size, 2.));
	context->setFillColor (CColor (100, 100, 100, 100));
	context->drawGraphicsPath (path, CDrawContext::kPathFilled);
	// Setting dirty to false stops the handle from being redrawn again until something marks it
	// dirty.
	setDirty (false);
}

CMouseEventResult FxMover::onMouseDown (CPoint& where, const CButtonState& buttons)
{
	if (buttons.isLeftButton ())
	{
		dragging = true;
		if (listener)
			listener->setFxUnitIndex (where, this);
	}
	// A press of any button is reported as handled, but only a left press starts a drag.
	return kMouseEventHandled;
}

CMouseEventResult FxMover::onMouseMoved (CPoint& where, const CButtonState& buttons)
{
	// Moves are forwarded only between a left press and its release.
	if (dragging && listener)
		listener->moveFxUnit (where, this);
	return kMouseEventHandled;
}

CMouseEventResult FxMover::onMouseUp (CPoint& where, const CButtonState& buttons)
{
	if (dragging)
	{
		dragging = false;
		if (listener)
			listener->dropFxUnit (where, this);
	}
	return kMouseEventHandled;
}
