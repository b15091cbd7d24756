// The widgets' own rules, built in this process: meter ballistics and cells, the scope's
// sampling, the knob's and buttons' values, and the editor's control table on a controller of
// its own.

#include "editor_fixture.h"

#include "editor/controls/knob.h"
#include "editor/controls/push_button.h"
#include "editor/fx_view.h"
#include "editor/tessaro_editor.h"
#include "editor/views/oscilloscope.h"
#include "editor/views/vumeter.h"
#include "vst3/tessaro_controller.h"
#include "vst3/tessaro_editor_view.h"

namespace tessaro::editortest {
namespace {

using namespace VSTGUI;

// The 200 px meter's lit width fits 200 × (1 + dB / 30) rounded and kept within 0 and 200: −20 dB
// gives 66.7, lit 67; the decibels are cut toward zero, 0.032 giving −29.9, reported as −29;
// silence and negative levels read −31.
TEST (VumeterTest, LevelsLightTheirShareOfTheWidth)
{
	struct Case
	{
		float level;
		int decibels;
		int lit;
	};
	const Case cases[] = {{0.5f, -6, 160}, {1.5f, 3, 200}, {1.f, 0, 200}, {0.f, -31, 0}, {-0.2f, -31, 0},
	                      {0.032f, -29, 7}, {0.1f, -20, 67}};
	for (const auto& c : cases)
	{
		SCOPED_TRACE (c.level);
		auto meter = owned (new Vumeter (CRect (420, 13, 620, 19)));
		meter->process (c.level);
		EXPECT_EQ (meter->advance (), c.decibels);
		EXPECT_EQ (meter->litWidth (meter->shownDecibels), c.lit);
	}
}

// After a drop to silence the shown level is multiplied by 0.7 per redraw: 0.49 is −6.2 dB, shown
// as −6, lit 160.
TEST (VumeterTest, FallsBySevenTenthsPerRedraw)
{
	auto meter = owned (new Vumeter (CRect (420, 13, 620, 19)));
	meter->process (1.f);
	meter->advance ();
	meter->process (0.f);
	const float shown[] = {0.7f, 0.49f, 0.343f};
	const int decibels[] = {-3, -6, -9};
	const int lit[] = {180, 160, 140};
	for (int i = 0; i < 3; ++i)
	{
		EXPECT_EQ (meter->advance (), decibels[i]);
		EXPECT_NEAR (meter->shownLevel, shown[i], 1e-6);
		EXPECT_EQ (meter->litWidth (meter->shownDecibels), lit[i]);
	}
	for (int i = 0; i < 300; ++i)
		meter->advance ();
	// The decay reaches exactly 0 rather than shrinking forever.
	EXPECT_EQ (meter->shownLevel, 0.f);
	EXPECT_TRUE (meter->horizontal);
}

TEST (OscilloscopeTest, SamplesTheBlockAcrossItsWidth)
{
	auto scope = owned (new Oscilloscope (CRect (2, 0, 198, 36)));
	std::vector<char> block (1024);
	for (size_t i = 0; i < block.size (); ++i)
		block[i] = static_cast<char> (static_cast<int> (i % 200) - 100);
	scope->process (block.data (), 1024);
	for (int j : {0, 1, 2, 100, 195})
		EXPECT_EQ (scope->sampleAtColumn (j), static_cast<signed char> (block[j * 1024 / 196]) / 127.f) << j;
	EXPECT_EQ (scope->sampleAtColumn (1), scope->samples[5]);

	// A block of length 0 keeps showing the previous one.
	auto context = COffscreenContext::create (CPoint (200, 40));
	scope->setStyle (1.0);
	scope->draw (context);
	// Drawing first, then handing an empty block, leaves the stored samples as they were.
	scope->process (nullptr, 0);
	EXPECT_EQ (scope->sampleAtColumn (1), scope->samples[5]);

	// Longer blocks keep their first 16384 samples.
	std::vector<char> huge (20000, 127);
	scope->process (huge.data (), 20000);
	// 127 scales to 1, and the last kept slot holds it.
	EXPECT_EQ (scope->samples[Oscilloscope::kMaxSamples - 1], 1.f);
	EXPECT_EQ (scope->sampleAtColumn (195), 1.f);
}

TEST (KnobTest, SetValueIgnoresOutOfRangeValuesAndHostUpdatesWhileEditing)
{
	auto knob = owned (new Knob (CRect (0, 0, 40, 40), nullptr, 9));
	knob->setValue (0.25f);
	EXPECT_EQ (knob->getValue (), 0.25f);
	// The knob's position is its value times its step count.
	EXPECT_EQ (knob->position, 0.25 * knob->steps);
	for (float bad : {-0.1f, 1.5f, NAN})
	{
		knob->setValue (bad);
		EXPECT_EQ (knob->getValue (), 0.25f);
	}
	// While an edit is open, setValue is ignored, so a host update cannot move a knob under the
	// mouse.
	knob->beginEdit ();
	knob->setValue (0.9f);
	EXPECT_EQ (knob->getValue (), 0.25f);
	knob->endEdit ();
	knob->setValue (0.9f);
	EXPECT_EQ (knob->getValue (), 0.9f);
}

TEST (ButtonTest, ToggleStateFollowsTheThreshold)
{
	auto button = owned (new Button (CRect (0, 0, 20, 10), nullptr, 47));
	button->toggleMode = true;
	// 0.7 switches the toggle on and 0.3 off.
	button->setValue (0.7f);
	EXPECT_TRUE (button->on);
	button->setValue (0.3f);
	EXPECT_FALSE (button->on);

	auto push = owned (new PushButton (CRect (0, 0, 15, 15), nullptr, 5));
	push->toggleMode = true;
	push->setValue (1.f);
	EXPECT_TRUE (push->on);
	push->setValue (0.f);
	EXPECT_FALSE (push->on);
}

// The editor on a controller of this process, attached to a window.
class LocalEditorTest : public EditorTest
{
protected:
	// The base fixture's fatal failures stop SetUp before a controller is made; the view is then
	// created on that controller, given the plug frame and attached to the host window.
	void SetUp () override
	{
		EditorTest::SetUp ();
		if (HasFatalFailure ())
			return;
		controller = new Steinberg::Vst::TessaroController;
		ASSERT_EQ (controller->initialize (&hostApp), Steinberg::kResultOk);
		localView = TessaroEditorView::create (controller);
		localView->setFrame (plugFrame.get ());
		ASSERT_EQ (localView->attached (host->handle (), Steinberg::kPlatformTypeX11EmbedWindowID), Steinberg::kResultOk);
		settle ();
	}
	// Undone in reverse order, with null checks for a SetUp that stopped early.
	void TearDown () override
	{
		if (localView)
		{
			localView->removed ();
			localView->setFrame (nullptr);
			localView->release ();
		}
		if (controller)
		{
			controller->terminate ();
			controller->release ();
		}
		EditorTest::TearDown ();
	}
	// Valid because localView comes from TessaroEditorView::create.
	TessaroEditor* editor () const { return &static_cast<TessaroEditorView*> (localView)->getEditor (); }

	Steinberg::Vst::TessaroController* controller {nullptr};
	Steinberg::IPlugView* localView {nullptr};
};

TEST_F (LocalEditorTest, SwitchingAwayLeavesTheOldKnobsInTheControlTable)
{
	// Parameter 1 is slot 0's effect as index / 18, so 1 / 18 selects effect 1, whose panel holds
	// control 9.
	controller->setParamNormalized (1, 1. / 18.);
	auto* dryKnob = editor ()->getControl (9);
	ASSERT_NE (dryKnob, nullptr);
	EXPECT_TRUE (editor ()->getFxView (0)->getPanel (1)->isVisible ());

	controller->setParamNormalized (1, 0.);
	EXPECT_EQ (editor ()->getFxView (0)->visiblePanel (), 0);
	// After switching to effect 0 the table still holds the same control 9, and a value for
	// control 10 still reaches its control.
	EXPECT_EQ (editor ()->getControl (9), dryKnob);
	controller->setParamNormalized (10, 0.8);
	EXPECT_FLOAT_EQ (editor ()->getControl (10)->getValueNormalized (), 0.8f);
}

TEST_F (LocalEditorTest, SelectorEntriesHeldByOtherSlotsAreDisabled)
{
	// Slots 0 to 2 get effects 1, 10 and 0; menu entry n stands for effect n.
	controller->setParamNormalized (1, 1. / 18.);
	controller->setParamNormalized (2, 10. / 18.);
	controller->setParamNormalized (3, 0.);
	auto entryEnabled = [&] (int slot, int entry) {
		auto* menu = dynamic_cast<COptionMenu*> (editor ()->getControl (1 + slot));
		return menu && menu->getEntry (entry)->isEnabled ();
	};
	EXPECT_TRUE (entryEnabled (0, 1));   // its own effect
	EXPECT_FALSE (entryEnabled (0, 10)); // slot 2's
	EXPECT_FALSE (entryEnabled (2, 1));
	EXPECT_FALSE (entryEnabled (2, 10));
	EXPECT_TRUE (entryEnabled (2, 0)); // NO FX, whoever has it
	EXPECT_TRUE (entryEnabled (2, 16));
	controller->setParamNormalized (2, 0.);
	// Clearing slot 1 frees effect 10 for slot 2's menu.
	EXPECT_TRUE (entryEnabled (2, 10));
}

TEST_F (LocalEditorTest, PanelsCarryTheirCellsInOrder)
{
	struct PanelCase
	{
		int effect;
		std::vector<int32_t> tags;
	};
	const PanelCase cases[] = {
	    {16, {64, 66, 65}}, {10, {43, 44, 45, 46, 47, 48}}, {12, {67, 68, 70}}, {17, {74, 75, 76}}, {5, {22, 23, 24, 25}}};
	for (const auto& c : cases)
	{
		SCOPED_TRACE (c.effect);
		auto* panel = editor ()->getFxView (1)->getPanel (c.effect);
		ASSERT_NE (panel, nullptr);
		std::vector<int32_t> tags;
		std::vector<double> lefts;
		panel->forEachChild ([&] (CView* child) {
			// Controls with negative tags are left out; the rest are taken in child order.
			if (auto* control = dynamic_cast<CControl*> (child); control && control->getTag () >= 0)
			{
				tags.push_back (control->getTag ());
				lefts.push_back (control->getViewSize ().left);
			}
		});
		// Effect 16 gives tags 64, 66, 65, so child order is not tag order, while lefts must still
		// rise.
		EXPECT_EQ (tags, c.tags);
		for (size_t k = 1; k < lefts.size (); ++k)
			EXPECT_LT (lefts[k - 1], lefts[k]);
	}
	// AUTOPAN's first cell is its waveform menu with five entries.
	auto* autopan = editor ()->getFxView (1)->getPanel (12);
	COptionMenu* menu = nullptr;
	// The last option menu among the children is kept.
	autopan->forEachChild ([&] (CView* child) {
		if (auto* m = dynamic_cast<COptionMenu*> (child))
			menu = m;
	});
	ASSERT_NE (menu, nullptr);
	EXPECT_EQ (menu->getNbEntries (), 5);
	EXPECT_EQ (menu->getViewSize (), CRect (0, 26, 80, 46));
}

TEST_F (LocalEditorTest, ClosedEditorIgnoresEverything)
{
	localView->removed ();
	EXPECT_FALSE (editor ()->isOpen ());
	EXPECT_FALSE (editor ()->setHiddenParameter (0, 1.));
	// These calls are made on the closed editor.
	editor ()->setParameter (9, 0.3);
	const float levels[] = {1.f, 1.f};
	editor ()->processMasterVumeter (levels);
	editor ()->idle ();
	// While closed the controller holds no editor.
	EXPECT_EQ (controller->getEditor (), nullptr);
	// Reopening works after a close.
	ASSERT_EQ (localView->attached (host->handle (), Steinberg::kPlatformTypeX11EmbedWindowID), Steinberg::kResultOk);
	EXPECT_TRUE (editor ()->isOpen ());
	// Attaching again reopens the editor and links it to the controller once more.
	EXPECT_EQ (controller->getEditor (), static_cast<EditorLink*> (editor ()));
}

} // namespace
} // namespace tessaro::editortest
