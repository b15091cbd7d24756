#pragma once

#include "editor/editor_host.h"
#include "editor/editor_link.h"
#include "editor/panel_context.h"
#include "editor/preset_bar.h"
#include "editor/slot_strip.h"
#include "editor/views/pattern_menus.h"
#include "engine/parameters.h"
#include "platform/ui/vstgui.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

class ControlValueDisplay;
class FxView;
class HiddenParamListener;
class Oscilloscope;
class SettingsView2;
class Vumeter;

// The plug-in's window: the top bar with the preset bar, scope, meters and master volume,
// the slot strip's four rows with their effect panels, and the bottom bar. The preset bar,
// the slot strip, the pattern menus and the settings overlay are parts of their own that
// listen to their own widgets; the window listens to every control that carries a parameter.
// Every control's tag is its parameter ID; the control table maps IDs back to the controls
// so host changes move them.
// Panels subscribe to the parameter IDs they show beyond their controls, so a host change is
// a lookup. Every edit goes through one ParameterEdits, which brackets it in a gesture.
// It knows its plug-in only as an EditorHost, so every format's glue can carry it: the glue
// opens it in the host's window, passes host changes in through EditorLink, ticks idle()
// every kIdleRateMs and passes the host's answers to size requests to takeHostWidth.
class TessaroEditor : public VSTGUI::VSTGUIEditorInterface,
                      public VSTGUI::IControlListener,
                      public VSTGUI::IMouseObserver,
                      public EditorLink,
                      public ControlRegistry
{
public:
	static constexpr int kNumSlots = 4;
	static constexpr int kNumParams = kNumParameters;
	static constexpr double kBaseWidth = 760.;
	static constexpr double kBaseHeight = 470.;
	static constexpr uint32_t kIdleRateMs = 100;

	// Zoom of each editor-size step (hidden parameter 0 × 5, rounded).
	static constexpr std::array<double, 6> kScaleTable {0.75, 1.0, 1.25, 1.5, 1.75, 2.0};
	static double scaleForSize (double normalizedSize);

	explicit TessaroEditor (EditorHost& host);
	~TessaroEditor () override;
	TessaroEditor (const TessaroEditor&) = delete;
	TessaroEditor& operator= (const TessaroEditor&) = delete;

	// Builds the views and opens the frame in `parent` (an X11 window id), served by the
	// host's run loop. False when the window cannot be made.
	bool open (void* parent);
	void close ();

	// The host granted a window `width` pixels wide: the zoom follows. False when nothing
	// changed (the window already has that width).
	bool takeHostWidth (int32_t width);
	// Zooms the base size to `width` whatever the window holds now, for hosts that size the
	// window from the plug-in's own report. False without a window.
	bool zoomToWidth (int32_t width);
	int32_t zoomedWidth () const;
	int32_t zoomedHeight () const;

	// VSTGUIEditorInterface: the controls' edit gestures go to the host.
	void beginEdit (int32_t index) override;
	void endEdit (int32_t index) override;
	int32_t getKnobMode () const override { return host.knobMode (); }

	// IControlListener
	void valueChanged (VSTGUI::CControl* control) override;
	void controlBeginEdit (VSTGUI::CControl* control) override;
	void controlEndEdit (VSTGUI::CControl* control) override;
	int32_t controlModifierClicked (VSTGUI::CControl* control, VSTGUI::CButtonState buttons) override;

	// IMouseObserver
	void onMouseEntered (VSTGUI::CView* view, VSTGUI::CFrame* frame) override {}
	void onMouseExited (VSTGUI::CView* view, VSTGUI::CFrame* frame) override {}
	VSTGUI::CMouseEventResult onMouseMoved (VSTGUI::CFrame* frame, const VSTGUI::CPoint& where,
	                                        const VSTGUI::CButtonState& buttons) override;
	VSTGUI::CMouseEventResult onMouseDown (VSTGUI::CFrame* frame, const VSTGUI::CPoint& where,
	                                       const VSTGUI::CButtonState& buttons) override;

	// EditorLink
	bool setHiddenParameter (int32_t index, double value) override;
	void setParameter (int32_t id, double value) override;
	void processOscilloscope (const int8_t* bytes, int32_t size, int32_t flag) override;
	void processMasterVumeter (const float* levels) override;
	void updateSequencer (int32_t step) override;
	void updateLooper (int32_t slice) override;
	bool updatePresetName (const std::string& name) override;
	// The processor's current preset: kept, and ticked in the preset menu.
	void setCurrentPresetIndex (int32_t index) override;
	void copyComponentChunk (const void* data, int32_t size) override;

	// ControlRegistry
	int32_t addControl (VSTGUI::CControl* control) override;
	int32_t removeControl (VSTGUI::CControl* control) override;
	void subscribe (int32_t id, ParameterSubscriber* view) override;
	VSTGUI::CControl* getControl (int32_t id) const { return id >= 0 && id < kNumParams ? controls[id] : nullptr; }

	// Asks the plug-in for the status messages that move the scope, the meters and the panels.
	void idle ();

	bool isOpen () const { return openFlag; }
	double getScaleFactor () const { return scaleFactor; }
	FxView* getFxView (int slot) const { return slotStrip.getFxView (slot); }

private:
	void buildTopBar ();
	void buildBottomBar ();
	void resize ();
	void showSettings ();
	// Moves the value readout under `control` and shows its value; false when it has none.
	bool setControlValueDisplay (VSTGUI::CControl* control);

	EditorHost& host;
	ParameterEdits edits {host};
	std::unique_ptr<HiddenParamListener> hiddenParamListener;
	std::array<VSTGUI::CControl*, kNumParams> controls {};
	std::array<std::vector<ParameterSubscriber*>, kNumParams> subscribers;
	VSTGUI::CRect baseRect {0, 0, kBaseWidth, kBaseHeight};
	double scaleFactor {1.};
	bool openFlag {false};

	VSTGUI::CViewContainer* mainContainer {nullptr};
	ControlValueDisplay* valueDisplay {nullptr};
	SettingsView2* settingsView {nullptr};
	Oscilloscope* oscilloscope {nullptr};
	Vumeter* leftMeter {nullptr};
	Vumeter* rightMeter {nullptr};
	PresetBar presetBar {host};
	SlotStrip slotStrip {host};
	PatternMenus patternMenus {edits, slotStrip};
	VSTGUI::SharedPointer<VSTGUI::CBitmap> noBitmapPicture;
	VSTGUI::SharedPointer<VSTGUI::COptionMenu> controlMenu;
	VSTGUI::SharedPointer<VSTGUI::CFontDesc> nameFont;
	VSTGUI::SharedPointer<VSTGUI::CFontDesc> labelFont;
	VSTGUI::SharedPointer<VSTGUI::CFontDesc> titleFont;

	VSTGUI::CColor accentColour {190, 150, 30, 255};
};
