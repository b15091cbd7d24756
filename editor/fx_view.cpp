#include "fx_view.h"

#include "editor/views/fx_panels.h"
#include "editor/param_container.h"
#include "editor/tessaro_editor.h"
#include "engine/parameters.h"

#include <cmath>
#include <string>
#include <vector>

using namespace VSTGUI;

namespace {

using Types = std::vector<ParamContainer::ControlType>;

struct PanelRecipe
{
	int effect;
	std::vector<int32_t> tags;
	std::vector<std::string> captions;
	Types types;
	std::vector<std::string> menu; // entries of the one menu, when the panel has one
};

// In building order; the order fixes only the children's order.
const std::vector<PanelRecipe>& panelRecipes ()
{
	static const std::vector<PanelRecipe> recipes = {
	    {kReverb, {9, 10, 11, 12, 13}, {"DRY", "WET", "ROOM SIZE", "LO CUT", "HI CUT"}, {}, {}},
	    {kDistofuzz, {18, 19}, {"DRIVE", "GAIN"}, {}, {}},
	    {kSynthverb, {14, 15, 16, 17}, {"DRY", "WET", "ROOM SIZE", "ABSORPTION"}, {}, {}},
	    {kRageclip, {20, 21}, {"DRIVE", "TUNE"}, {}, {}},
	    {kFourBandFuzz, {22, 23, 24, 25}, {"LO DRIVE", "LO MID DRIVE", "HI MID DRIVE", "HI DRIVE"}, {}, {}},
	    {kStChorus, {26, 27, 28, 29, 30}, {"LEVEL", "DELAY", "RATE", "DEPTH", "SPREAD"}, {}, {}},
	    {kOverdrive, {35, 36}, {"DRIVE", "DRY/WET"}, {}, {}},
	    {kFlanger, {37, 38, 39, 40, 41}, {"DRY/WET", "DELAY", "RATE", "DEPTH", "FEEDBACK"}, {}, {}},
	    {kDelay,
	     {43, 44, 45, 46, 47, 48},
	     {"VOLUME", "TIME", "FEEDBACK", "FILTER", "PINGPONG", "SYNC"},
	     {ParamContainer::kKnob, ParamContainer::kKnob, ParamContainer::kKnob, ParamContainer::kKnob,
	      ParamContainer::kButton, ParamContainer::kButton},
	     {}},
	    {kLpFilter, {49, 50, 51}, {"CUTOFF", "RESONANCE", "ENV"}, {}, {}},
	    {kHpFilter, {54, 55, 56}, {"CUTOFF", "RESONANCE", "ENV"}, {}, {}},
	    {kBpFilter, {59, 60, 61}, {"CUTOFF", "RESONANCE", "ENV"}, {}, {}},
	    {kPhaser, {64, 66, 65}, {"RATE", "DEPTH", "FEEDBACK"}, {}, {}},
	    {kAutopan,
	     {67, 68, 70},
	     {"WAVEFORM", "RATE", "OFFSET"},
	     {ParamContainer::kMenu, ParamContainer::kKnob, ParamContainer::kKnob},
	     {"sinus", "triangle", "ramp up", "ramp down", "square"}},
	    {kBitReducer, {72, 73}, {"REDUCE", "DRY/WET"}, {}, {}},
	    {kGater, {}, {}, {}, {}},
	    {kVibrato,
	     {74, 75, 76},
	     {"RATE", "DEPTH", "WAVEFORM"},
	     {ParamContainer::kKnob, ParamContainer::kKnob, ParamContainer::kMenu},
	     {"sinus", "triangle"}},
	    {kLooper, {}, {}, {}, {}},
	};
	return recipes;
}

int effectIndexOf (double value)
{
	return static_cast<int> (std::lround (value * 18.));
}

} // namespace

FxView::FxView (const CRect& size, TessaroEditor* listener, int slotIndex)
: CViewContainer (size), listener (listener), slotIndex (slotIndex)
{
	setTransparency (true);
	const CRect inner (0, 0, size.getWidth (), size.getHeight ());
	auto* container = new CViewContainer (inner);
	container->setBackgroundColor (CColor (70, 80, 90, 255));

	auto* empty = new CViewContainer (inner);
	empty->setTransparency (true);
	panels[kNoFx] = empty;
	container->addView (empty);

	for (const auto& recipe : panelRecipes ())
	{
		CViewContainer* panel = nullptr;
		if (recipe.effect == kGater)
			panel = gaterPanel = new GaterContainer (inner, listener);
		else if (recipe.effect == kLooper)
			panel = looperPanel = new LooperContainer (inner, listener);
		else
		{
			auto* params = new ParamContainer (inner, listener, slotIndex);
			if (!recipe.types.empty ())
				params->addType (recipe.types);
			if (!recipe.menu.empty ())
				for (size_t i = 0; i < recipe.types.size (); ++i)
					if (recipe.types[i] == ParamContainer::kMenu)
						params->addMenuItem (recipe.menu, recipe.tags[i]);
			params->addControls (recipe.tags);
			params->addLabels (recipe.captions);
			panel = params;
		}
		panels[recipe.effect] = panel;
		container->addView (panel);
	}
	showPanel (currentIndex ());
	addView (container);
	setControl ();
}

int FxView::currentIndex () const
{
	if (!listener)
		return 0;
	return effectIndexOf (listener->getWrapper ().getParameter (slotIndex + 1));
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
	showPanel (effectIndexOf (value));
	setControl ();
}

void FxView::setControl ()
{
	const int x = currentIndex ();
	if (x <= 0 || x >= kNumPanels || !panels[x] || !listener)
		return;
	auto& wrapper = listener->getWrapper ();
	panels[x]->forEachChild ([&] (CView* child) {
		auto* control = dynamic_cast<CControl*> (child);
		if (!control || control->getTag () == -1)
			return;
		listener->addControl (control);
		control->setValueNormalized (static_cast<float> (wrapper.getParameter (control->getTag ())));
	});
}

FxMover::FxMover (const CRect& size, TessaroEditor* editor) : CView (size), editor (editor) {}

void FxMover::draw (CDrawContext* context)
{
	context->setDrawMode (kAntiAliasing);
	auto path = owned (context->createRoundRectGraphicsPath (size, 2.));
	context->setFillColor (CColor (100, 100, 100, 100));
	context->drawGraphicsPath (path, CDrawContext::kPathFilled);
	setDirty (false);
}

CMouseEventResult FxMover::onMouseDown (CPoint& where, const CButtonState& buttons)
{
	if (buttons.isLeftButton ())
	{
		dragging = true;
		if (editor)
			editor->setFxUnitIndex (where, this);
	}
	return kMouseEventHandled;
}

CMouseEventResult FxMover::onMouseMoved (CPoint& where, const CButtonState& buttons)
{
	if (dragging && editor)
		editor->moveFxUnit (where, this);
	return kMouseEventHandled;
}

CMouseEventResult FxMover::onMouseUp (CPoint& where, const CButtonState& buttons)
{
	if (dragging)
	{
		dragging = false;
		if (editor)
			editor->dropFxUnit (where, this);
	}
	return kMouseEventHandled;
}
