/*
 * Builds and tears down the plug-in window and routes traffic between its controls and the host.
 * open lays out the view tree at the base size: the top bar with the preset bar, scope, meters and
 * volume, then the slot strip, the bottom bar, the drag label, the value display and a hidden
 * settings view. Zoom alone then sizes the window. Control changes go through valueChanged into
 * the edit gestures, and host values come back through setParameter to the control registered per
 * tag and to any subscribers. openFlag guards every incoming call, and close clears it before
 * releasing views so the strip and preset bar forget their pointers.
 */
#include "tessaro_editor.h"

#include "editor/controls/arrow_button.h"
#include "editor/file_drop_target.h"
#include "editor/controls/knob.h"
#include "editor/controls/push_button.h"
#include "editor/controls/tab_view.h"
#include "editor/fx_view.h"
#include "editor/hidden_param_listener.h"
#include "editor/random_action.h"
#include "editor/views/fx_panels.h"
#include "editor/views/settings_view.h"
#include "editor/unit_container.h"
#include "editor/view_utils.h"
#include "editor/views/control_value_display.h"
#include "editor/views/oscilloscope.h"
#include "editor/views/touch_display.h"
#include "editor/views/vumeter.h"
#include "instance/editor_protocol.h"
#include "engine/parameters.h"
#include "settings/settings_file.h"
#include "instance/display_strings.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

using namespace VSTGUI;

namespace {

const CColor kPanelColour (55, 55, 65, 255);
const CColor kDarkColour (25, 25, 25, 255);
const CColor kRowColour (70, 80, 90, 255);
const CColor kSelectorColour (0, 174, 239, 255);
const CColor kLabelColour (192, 196, 193, 255);

} // namespace

double TessaroEditor::scaleForSize (double normalizedSize)
{
	// Six sizes. The normalized value is multiplied by 5, rounded and clamped, so 0.3 gives 1.5,
	// which rounds to index 2. Values outside 0..1 end at the first or last entry.
	const long index = std::clamp (std::lround (normalizedSize * 5.), 0L, 5L);
	return kScaleTable[static_cast<size_t> (index)];
}

TessaroEditor::TessaroEditor (EditorHost& host) : host (host)
{
	hiddenParamListener = std::make_unique<HiddenParamListener> (&host);
	// Seeds rand from this instance's address.
	srand (static_cast<unsigned> (reinterpret_cast<uintptr_t> (this)));
	// Hidden parameter 0 holds the window size, so the first opening already uses the saved zoom.
	scaleFactor = scaleForSize (host.getHiddenParameter (0));
}

TessaroEditor::~TessaroEditor ()
{
	// Closing here still writes the settings and the preset index when the host destroys an open
	// editor.
	if (openFlag)
		close ();
}

void TessaroEditor::beginEdit (int32_t index)
{
	edits.beginEdit (index);
}

void TessaroEditor::endEdit (int32_t index)
{
	edits.endEdit (index);
}

bool TessaroEditor::open (void* parent)
{
	// A second open without a close in between is refused.
	if (openFlag || frame)
		return false;

	// The tree is laid out at the base size; the zoom alone makes the window larger, also when
	// the host still holds the size of an earlier, zoomed opening.
	const CRect frameSize (0, 0, kBaseWidth, kBaseHeight);
	frame = new CFrame (frameSize, this);
	mainContainer = new CViewContainer (frameSize);
	mainContainer->setBackgroundColor (kDarkColour);
	// One preset file dropped on the window loads as chosen from the menu; anything else is
	// refused while it is dragged.
	mainContainer->setDropTarget (makeOwned<FileDropTarget> (
	    FileDropTarget::PathCallback ([this] (const std::string& path) { return openFlag && PresetBar::isPresetFile (path); }),
	    FileDropTarget::PathCallback ([this] (const std::string& path) {
		    return openFlag && PresetBar::isPresetFile (path) && presetBar.choosePresetFile (path);
	    })));
	frame->addView (mainContainer);
	frame->registerMouseObserver (this);

	// Each opening registers its controls and subscribers afresh, so entries from an earlier
	// window are dropped first.
	controls.fill (nullptr);
	for (auto& views : subscribers)
		views.clear ();
	valueDisplay = new ControlValueDisplay (CRect (10, 20, 86, 44));
	valueDisplay->setVisible (false);
	nameFont = makeOwned<CFontDesc> ("Tahoma", 13, kBoldFace);
	labelFont = makeOwned<CFontDesc> ("Tahoma", 10, 0);
	titleFont = makeOwned<CFontDesc> ("Cubano", 15, 0);
	noBitmapPicture = VSTGUI::owned (new CBitmap (CResourceDescription ("nobitmap")));

	buildTopBar ();

	// The strip and the settings view receive this editor as listener, the host, this editor for
	// registration, the empty bitmap and the shared edits.
	const PanelContext context {this, &host, this, noBitmapPicture, &edits};
	slotStrip.buildRows (mainContainer, labelFont, context);
	slotStrip.updateMenuItems ();
	buildBottomBar ();
	// Added after the rows and the bottom bar so that the dragged picture draws above them.
	slotStrip.buildDragLabel (mainContainer);
	mainContainer->addView (valueDisplay);

	// The settings view is added to the frame after the main container, so when shown it covers
	// the whole window.
	settingsView = new SettingsView2 (frame->getViewSize (), context, hiddenParamListener.get ());
	settingsView->setVisible (false);
	frame->addView (settingsView);

	X11::FrameConfig config;
	config.runLoop = host.runLoop ();
	// On failure, openFlag is set first because close returns at once while it is false. Otherwise
	// the half-built frame would never be released.
	if (!frame->open (parent, PlatformType::kX11EmbedWindowID, &config))
	{
		openFlag = true;
		close ();
		return false;
	}
	openFlag = true;
	resize ();
	// Asks the audio side for the current preset index and name right after opening.
	host.send (TessaroMessage::Message::withNumber (TessaroMessage::Kind::GetPresetIndex, 1));
	host.send (TessaroMessage::Message::withNumber (TessaroMessage::Kind::GetPresetName, 1));
	return true;
}

void TessaroEditor::buildTopBar ()
{
	auto* topBar = new UnitContainer (CRect (20, 5, 740, 95));
	topBar->colour = kPanelColour;

	presetBar.build (frame, topBar, nameFont);

	auto* scopeBox = new UnitContainer (CRect (400, 27, 600, 62));
	scopeBox->colour = kDarkColour;
	scopeBox->cornerRadius = 4.;
	oscilloscope = new Oscilloscope (CRect (2, 0, 198, 36));
	oscilloscope->setStyle (1.0);
	oscilloscope->colour = CColor (62, 124, 179, 255);
	scopeBox->addView (oscilloscope);
	topBar->addView (scopeBox);

	topBar->addView (makeLabel (CRect (15, 24, 165, 60), "Tessaro", titleFont, kLabelColour));

	auto* settingsButton = new BurgerButton (CRect (686, 4, 712, 30), -1);
	settingsButton->clickCallback = [this] { showSettings (); };
	topBar->addView (settingsButton);
	mainContainer->addView (topBar);

	// The meters are added to the main container after the top bar, so they draw on top of it.
	leftMeter = new Vumeter (CRect (420, 13, 620, 19), 0, kVuMeterCells);
	leftMeter->cellWidth = 6;
	rightMeter = new Vumeter (CRect (420, 20, 620, 26), 0, kVuMeterCells);
	rightMeter->cellWidth = 6;
	mainContainer->addView (leftMeter);
	mainContainer->addView (rightMeter);

	// Registered with addControl so that setParameter can move this knob when the host changes the
	// volume.
	auto* volume = new Knob (CRect (650, 26, 692, 68), this, kMasterVol);
	volume->setValue (static_cast<float> (host.getParameter (kMasterVol)));
	addControl (volume);
	mainContainer->addView (volume);
	auto* volumeLabel = makeLabel (CRect (638, 70, 702, 92), parameterTable ()[kMasterVol].label.c_str (), labelFont, kWhiteCColor);
	volumeLabel->setHoriAlign (kCenterText);
	mainContainer->addView (volumeLabel);
}

void TessaroEditor::buildBottomBar ()
{
	auto* bottomBar = new UnitContainer (CRect (20, 420, 740, 460));
	bottomBar->colour = kPanelColour;
	bottomBar->addView (makeLabel (CRect (55, -1, 125, 35), "Random", labelFont, kLabelColour));
	// Tag -1 keeps this button's clicks out of the parameter edits in valueChanged.
	auto* randomButton = new PushButton (CRect (42, 12, 57, 27), this, -1);
	randomButton->pressCallback = [this] { randomizeSlots (edits); };
	bottomBar->addView (randomButton);
	mainContainer->addView (bottomBar);
}

void TessaroEditor::close ()
{
	if (!openFlag)
		return;
	openFlag = false;
	// Closes any gesture still open before the window goes away.
	edits.endAll ();
	host.writeEditorSettings (host.getHiddenParameter (0), formatColour (accentColour.red, accentColour.green,
	                                                                     accentColour.blue, accentColour.alpha));
	host.send (TessaroMessage::Message::withNumber (TessaroMessage::Kind::SavePresetIndex, presetBar.getCurrentPresetIndex ()));
	presetBar.close ();
	patternMenus.forgetMenus ();
	if (frame)
	{
		// The frame is closed only while this editor holds its last reference. Otherwise the
		// reference is dropped, and the frame's closing is left to whoever holds the rest.
		if (frame->getNbReference () == 1)
		{
			frame->unregisterMouseObserver (this);
			frame->close ();
		}
		else
			frame->forget ();
		frame = nullptr;
	}
	mainContainer = nullptr;
	valueDisplay = nullptr;
	settingsView = nullptr;
	oscilloscope = nullptr;
	leftMeter = rightMeter = nullptr;
	slotStrip.forgetViews ();
	for (auto& views : subscribers)
		views.clear ();
}

int32_t TessaroEditor::zoomedWidth () const
{
	// Base size times scale, rounded. For example, a scale of 1.5 turns a width of 700 into 1050.
	return static_cast<int32_t> (std::lround (static_cast<int> (baseRect.getWidth ()) * scaleFactor));
}

int32_t TessaroEditor::zoomedHeight () const
{
	return static_cast<int32_t> (std::lround (static_cast<int> (baseRect.getHeight ()) * scaleFactor));
}

bool TessaroEditor::zoomToWidth (int32_t width)
{
	if (!frame || width <= 0)
		return false;
	const double zoom = width / kBaseWidth;
	if (zoom != frame->getZoom ())
		frame->setZoom (zoom);
	return true;
}

bool TessaroEditor::takeHostWidth (int32_t width)
{
	if (!frame || width <= 0)
		return false;
	// False when the frame already has this width, so the caller can tell a real change from a
	// repeat.
	if (static_cast<int> (frame->getWidth ()) == width)
		return false;
	// The zoom is the host's width over the base width. The height follows through the zoom.
	frame->setZoom (static_cast<double> (width) / static_cast<int> (baseRect.getWidth ()));
	return true;
}

void TessaroEditor::resize ()
{
	if (frame)
		host.requestResize (zoomedWidth (), zoomedHeight ());
}

bool TessaroEditor::setHiddenParameter (int32_t index, double value)
{
	if (!openFlag)
		return false;
	// Only index 0, the window size, acts here. Other indices are accepted without effect while
	// the window is open.
	if (index == 0)
	{
		scaleFactor = scaleForSize (value);
		resize ();
	}
	return true;
}

void TessaroEditor::idle ()
{
	if (openFlag)
		host.send (TessaroMessage::Message::withNumber (TessaroMessage::Kind::StatusTick, 1));
}

void TessaroEditor::valueChanged (CControl* control)
{
	const int32_t tag = control->getTag ();
	// Controls tagged -1, such as the random and settings buttons, make no edit but still update
	// the value display.
	if (tag >= 0 && tag < kNumParams)
		edits.performEdit (tag, control->getValueNormalized ());
	setControlValueDisplay (control);
}

void TessaroEditor::controlBeginEdit (CControl* control)
{
	if (!valueDisplay)
		return;
	// The display is hidden first and shown again only if the control has text to show.
	valueDisplay->setVisible (false);
	if (setControlValueDisplay (control))
		valueDisplay->setVisible (true);
}

void TessaroEditor::controlEndEdit (CControl* control)
{
	if (valueDisplay)
		valueDisplay->setVisible (false);
}

int32_t TessaroEditor::controlModifierClicked (CControl* control, CButtonState buttons)
{
	// Only right clicks on controls tagged with a parameter open a menu. The return value 1 tells
	// the control that the click was handled.
	if (!openFlag || !control || !buttons.isRightButton () || !getFrame ())
		return 0;
	const int32_t id = control->getTag ();
	if (id < 0 || id >= kNumParams)
		return 0;
	const std::vector<std::string> entries = host.controlMenuEntries (id);
	if (entries.empty ())
		return 0;
	// The member keeps the menu alive while it is popped up.
	controlMenu = makeOwned<COptionMenu> ();
	for (const auto& entry : entries)
		controlMenu->addEntry (entry.c_str ());
	const CRect rect = frameRectOf (control);
	// The menu opens under the control's left edge. The chosen index goes to the host together
	// with the parameter id.
	controlMenu->popup (getFrame (), CPoint (rect.left, rect.bottom), [this, id] (COptionMenu* menu) {
		host.controlMenuChosen (id, menu->getLastResult ());
	});
	return 1;
}

bool TessaroEditor::setControlValueDisplay (CControl* control)
{
	if (!valueDisplay || !control)
		return false;
	// Delay sync and loop range are passed along because the text of some controls depends on
	// them.
	const std::string text = controlDisplayText (control->getTag (), control->getValueNormalized (),
	                                             host.getParameter (kDelaySync), host.getParameter (kLoopRange));
	if (text.empty ())
		return false;
	const CRect r = frameRectOf (control);
	CRect display = valueDisplay->getViewSize ();
	const double width = display.getWidth ();
	// The display is centred under the control, 15 px below it. For example, the 76 px display
	// under a control spanning 650..692 with its bottom at 68 moves to left 633 and top 83.
	display.moveTo (r.left + (r.getWidth () - width) / 2., r.bottom + 15.);
	valueDisplay->invalid ();
	valueDisplay->setViewSize (display);
	valueDisplay->setText (text);
	return true;
}



int32_t TessaroEditor::addControl (CControl* control)
{
	const int32_t tag = control ? control->getTag () : -1;
	if (tag >= 0 && tag < kNumParams)
		controls[tag] = control;
	return tag;
}

int32_t TessaroEditor::removeControl (CControl* control)
{
	const int32_t tag = control ? control->getTag () : -1;
	// A control is unregistered only if it is still the one held for its tag, so a newer control
	// with the same tag stays.
	if (tag >= 0 && tag < kNumParams && controls[tag] == control)
		controls[tag] = nullptr;
	return tag;
}

void TessaroEditor::subscribe (int32_t id, ParameterSubscriber* view)
{
	if (id >= 0 && id < kNumParams && view)
		subscribers[static_cast<size_t> (id)].push_back (view);
}

void TessaroEditor::setParameter (int32_t id, double value)
{
	if (!openFlag || id < 0 || id >= kNumParams)
		return;
	// The value goes to the registered control and then to each subscriber of the id in the order
	// they subscribed.
	if (auto* control = controls[static_cast<size_t> (id)])
		control->setValueNormalized (static_cast<float> (value));
	for (auto* view : subscribers[static_cast<size_t> (id)])
		view->parameterChanged (id, value);
}

void TessaroEditor::processOscilloscope (const int8_t* bytes, int32_t size, int32_t flag)
{
	// Only data with flag 0 is shown.
	if (flag != 0 || !openFlag || !oscilloscope)
		return;
	oscilloscope->process (reinterpret_cast<const char*> (bytes), size);
}

void TessaroEditor::processMasterVumeter (const float* levels)
{
	if (!openFlag || !leftMeter || !rightMeter || !levels)
		return;
	// levels must hold at least two values: left first, then right.
	leftMeter->process (levels[0]);
	rightMeter->process (levels[1]);
}

void TessaroEditor::updateSequencer (int32_t step)
{
	if (!openFlag)
		return;
	// Nothing happens when no slot holds the GATER.
	if (auto* gater = slotStrip.gaterPanel ())
		gater->setCurrentStep (step);
}

void TessaroEditor::updateLooper (int32_t slice)
{
	if (!openFlag)
		return;
	// Nothing happens when no slot holds the LOOPER.
	if (auto* looper = slotStrip.looperPanel ())
		looper->setCurrentSlice (slice);
}

bool TessaroEditor::updatePresetName (const std::string& name)
{
	return presetBar.updatePresetName (name);
}

void TessaroEditor::setCurrentPresetIndex (int32_t index)
{
	presetBar.setCurrentPresetIndex (index);
}

void TessaroEditor::copyComponentChunk (const void* data, int32_t size)
{
	presetBar.copyComponentChunk (data, size);
}

void TessaroEditor::showSettings ()
{
	if (openFlag && settingsView)
		settingsView->setVisible (true);
}

CMouseEventResult TessaroEditor::onMouseMoved (CFrame* frame, const CPoint& where, const CButtonState& buttons)
{
	// Moves are left to the views.
	return kMouseEventNotHandled;
}

CMouseEventResult TessaroEditor::onMouseDown (CFrame* frame, const CPoint& where, const CButtonState& buttons)
{
	// While closed, clicks are reported as handled so nothing else acts on them.
	if (!openFlag)
		return kMouseEventHandled;
	auto* presetName = presetBar.getDisplay ();
	// A double-click on the preset name starts a rename, except while the settings view covers the
	// window.
	if (buttons.isDoubleClick () && presetName && frameRectOf (presetName).pointInside (where) &&
	    !(settingsView && settingsView->isVisible ()))
	{
		presetBar.rename (accentColour);
		return kMouseEventHandled;
	}
	// Apart from that double-click, only right clicks are looked at here.
	if (!buttons.isRightButton ())
		return kMouseEventNotHandled;
	// The first slot whose panel has a pattern menu under the pointer opens that menu.
	for (int slot = 0; slot < kNumSlots; ++slot)
		if (auto* view = getFxView (slot))
			switch (view->patternMenuAt (where))
			{
			case FxView::PatternMenu::loop: patternMenus.showLoopMenu (frame, where); return kMouseEventHandled;
			case FxView::PatternMenu::gater: patternMenus.showGaterMenu (frame, where); return kMouseEventHandled;
			case FxView::PatternMenu::none: break;
			}
	return kMouseEventNotHandled;
}
