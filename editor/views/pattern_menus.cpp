/*
 * Builds and answers the looper and gater right-click menus. Each show call creates its menu once
 * in the frame, moves it to the click, refills its entries and pops it up. The menu then calls
 * valueChanged, which routes to processLoopMenu or processGaterMenu. These turn the chosen tag
 * into parameter values and pass them in one edit call, only while a slot holds the matching
 * effect. forgetMenus must run when the frame goes, because the pointers here do not own the
 * menus.
 */
#include "pattern_menus.h"

#include "editor/my_menu_item.h"
#include "editor/panel_context.h"
#include "editor/slot_strip.h"
#include "editor/views/fx_panels.h"
#include "editor/views/looper_views.h"
#include "engine/parameters.h"

#include <array>
#include <utility>
#include <vector>

using namespace VSTGUI;

namespace {

// Tags run consecutively within each group, so an entry's offset from its group's first tag is its
// step index in the parameter's scale.
constexpr int32_t kSet4Slices = 32769;
constexpr int32_t kSet8Slices = 32770;
constexpr int32_t kSet16Slices = 32771;
constexpr int32_t kLoopSyncNoTernary = 32772;
constexpr int32_t kLoopSyncTernary = 32773;
constexpr int32_t kLoopFree = 32774;
constexpr int32_t kSixteenStepsGate = 32776;
constexpr int32_t kTranceGate = 32777;
constexpr int32_t kGrooveBumper = 32778;
constexpr int32_t kSidechainer = 32779;

// The menu style of the pattern menus: check marks off, pop-up under the click.
constexpr int32_t kPatternMenuStyle = 72;

// Each pattern repeats its table over every step; for example, step 9 of the trance gate reads
// kTrance[1] = 0. An unknown tag leaves every step at 0.
std::array<float, GaterContainer::kNumSteps> gaterPattern (int32_t tag)
{
	static const float kTrance[8] = {1, 0, 1, 0, 1, 1, 1, 0};
	static const float kBumper[16] = {1, 1, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 1, 1, 0, 1};
	static const float kSidechain[8] = {0.1f, 0.22f, 0.45f, 0.7f, 1, 1, 1, 0.7f};
	std::array<float, GaterContainer::kNumSteps> steps {};
	for (int k = 0; k < GaterContainer::kNumSteps; ++k)
	{
		float& v = steps[static_cast<size_t> (k)];
		switch (tag)
		{
		case kSixteenStepsGate: v = k % 2 == 0 ? 1.f : 0.f; break;
		case kTranceGate: v = kTrance[k % 8]; break;
		case kGrooveBumper: v = kBumper[k % 16]; break;
		case kSidechainer: v = kSidechain[k % 8]; break;
		default: break;
		}
	}
	return steps;
}

// The tag of the entry chosen in the menu's last pop-up, or −1.
int32_t chosenTag (COptionMenu* menu)
{
	if (!menu)
		return -1;
	int32_t index = -1;
	// getLastItemMenu gives the menu that held the last choice and sets index within it, so the
	// entry is found even in a submenu.
	COptionMenu* inMenu = menu->getLastItemMenu (index);
	CMenuItem* item = inMenu ? inMenu->getEntry (index) : nullptr;
	return item ? item->getTag () : -1;
}

void addItem (COptionMenu* menu, const char* title, int32_t tag)
{
	auto* item = new MyMenuItem (title, {});
	item->setTag (tag);
	menu->addEntry (item);
}

// A pop-up menu that lives in the frame, out of sight, and opens where the user clicked.
COptionMenu* makePatternMenu (IControlListener* listener, CFrame* frame, int32_t tag)
{
	auto logo = owned (new CBitmap (CResourceDescription ("LOGO.CV.41x41.orange.png")));
	// Zero-sized, transparent and mouse-disabled, so the menu itself never shows or takes clicks;
	// only popup opens it.
	auto* menu = new COptionMenu (CRect (0, 0, 0, 0), listener, tag, logo, logo, kPatternMenuStyle);
	menu->setTransparency (true);
	menu->setMouseEnabled (false);
	frame->addView (menu);
	return menu;
}

} // namespace

PatternMenus::PatternMenus (ParameterEdits& edits, const SlotStrip& slots) : edits (edits), slots (slots) {}

void PatternMenus::showLoopMenu (CFrame* frame, const CPoint& where)
{
	if (!frame)
		return;
	if (!loopMenu)
		loopMenu = makePatternMenu (this, frame, kLoopMenuTag);
	// A zero-sized rectangle at the click point anchors the pop-up there.
	loopMenu->setViewSize (CRect (where.x, where.y, where.x, where.y));
	// Entries are rebuilt on every opening, so their titles follow the current scale names.
	loopMenu->removeAllEntry ();
	const StepScale& slices = *parameterTable ()[kLoopNbSlice].scale;
	for (int i = 0; i < slices.count (); ++i)
		addItem (loopMenu, ("Set " + slices.names[static_cast<size_t> (i)]).c_str (), kSet4Slices + i);
	loopMenu->addSeparator ();
	const StepScale& modes = *parameterTable ()[kLoopRange].scale;
	for (int i = 0; i < modes.count (); ++i)
		addItem (loopMenu, modes.names[static_cast<size_t> (i)].c_str (), kLoopSyncNoTernary + i);
	loopMenu->popup ();
}

void PatternMenus::showGaterMenu (CFrame* frame, const CPoint& where)
{
	if (!frame)
		return;
	if (!gaterMenu)
		gaterMenu = makePatternMenu (this, frame, kGaterMenuTag);
	gaterMenu->setViewSize (CRect (where.x, where.y, where.x, where.y));
	gaterMenu->removeAllEntry ();
	addItem (gaterMenu, "16 STEPS GATE", kSixteenStepsGate);
	addItem (gaterMenu, "TRANCE GATE", kTranceGate);
	addItem (gaterMenu, "GROVVERBUMPER", kGrooveBumper);
	addItem (gaterMenu, "SIDECHAINER", kSidechainer);
	gaterMenu->popup ();
}

void PatternMenus::processLoopMenu ()
{
	int32_t id = -1;
	double value = 0.;
	const int32_t chosen = chosenTag (loopMenu);
	switch (chosen)
	{
	case kSet4Slices:
	case kSet8Slices:
	case kSet16Slices:
		// The tag's offset picks the scale step: kSet8Slices gives index 1, and the scale turns
		// that index into the parameter value.
		id = kLoopNbSlice, value = parameterTable ()[id].scale->value (chosen - kSet4Slices);
		break;
	case kLoopSyncNoTernary:
	case kLoopSyncTernary:
	case kLoopFree:
		id = kLoopRange, value = parameterTable ()[id].scale->value (chosen - kLoopSyncNoTernary);
		break;
	default: return;
	}
	// Nothing is written unless a slot holds the looper; the slicer is redrawn only after the edit
	// succeeds.
	if (slots.slotHolding (kLooper) < 0 || !edits.edit ({{id, value}}))
		return;
	if (auto* looper = slots.looperPanel ())
		looper->slicerView->invalid ();
}

void PatternMenus::processGaterMenu ()
{
	const int32_t tag = chosenTag (gaterMenu);
	// The range check rejects −1 from a dismissed menu as well as every loop tag.
	if (tag < kSixteenStepsGate || tag > kSidechainer || slots.slotHolding (kGater) < 0)
		return;
	const auto steps = gaterPattern (tag);
	// All steps go into one edit call, so the host sees one gesture for the whole pattern.
	std::vector<std::pair<int32_t, double>> changes;
	for (int k = 0; k < GaterContainer::kNumSteps; ++k)
		changes.emplace_back (kStepValue1 + k, steps[static_cast<size_t> (k)]);
	edits.edit (changes);
}

void PatternMenus::valueChanged (CControl* control)
{
	if (!control)
		return;
	if (control == loopMenu)
		processLoopMenu ();
	else if (control == gaterMenu)
		processGaterMenu ();
}

void PatternMenus::forgetMenus ()
{
	// The pointers are only cleared here; the frame owned the menus and removed them along with
	// itself.
	loopMenu = nullptr;
	gaterMenu = nullptr;
}
