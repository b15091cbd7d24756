#pragma once

#include "editor/editor_host.h"
#include "editor/editor_link.h"
#include "editor/panel_context.h"
#include "editor/slot_strip.h"
#include "editor/views/pattern_menus.h"
#include "engine/parameters.h"
#include "platform/ui/vstgui.h"
#include "presets/preset_session.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

class ControlValueDisplay;
class FxMover;
class FxView;
class HiddenParamListener;
class Knob;
class Oscilloscope;
class SettingsView2;
class TouchDisplay;
class UnitContainer;
class Vumeter;

// The plug-in's window: the top bar with preset name, scope, meters and master volume, four
// slot rows with their effect panels, and the bottom bar. Every control's tag is its
// parameter ID; the control table maps IDs back to the controls so host changes move them.
// It knows its plug-in only as an EditorHost, so every format's glue can carry it: the glue
// opens it in the host's window, passes host changes in through EditorLink, ticks idle()
// every kIdleRateMs and passes the host's answers to size requests to takeHostWidth.
class TessaroEditor : public VSTGUI::VSTGUIEditorInterface,
                      public VSTGUI::IControlListener,
                      public VSTGUI::IMouseObserver,
                      public VSTGUI::ITextEditListener,
                      public EditorLink,
                      public ControlRegistry
{
public:
	static constexpr int kNumSlots = 4;
	static constexpr int kNumParams = kNumParameters;
	static constexpr double kBaseWidth = 760.;
	static constexpr double kBaseHeight = 470.;
	static constexpr int32_t kPresetMenuTag = 0x4000;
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
	// Hosts that size the window from the plug-in's own report (isSpecialHost) are given the
	// zoomed size; others keep the size they hold.
	bool isSpecialHost () const;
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

	// IMouseObserver
	void onMouseEntered (VSTGUI::CView* view, VSTGUI::CFrame* frame) override {}
	void onMouseExited (VSTGUI::CView* view, VSTGUI::CFrame* frame) override {}
	VSTGUI::CMouseEventResult onMouseMoved (VSTGUI::CFrame* frame, const VSTGUI::CPoint& where,
	                                        const VSTGUI::CButtonState& buttons) override;
	VSTGUI::CMouseEventResult onMouseDown (VSTGUI::CFrame* frame, const VSTGUI::CPoint& where,
	                                       const VSTGUI::CButtonState& buttons) override;

	// ITextEditListener (the preset rename field)
	void onTextEditPlatformControlTookFocus (VSTGUI::CTextEdit* textEdit) override {}
	void onTextEditPlatformControlLostFocus (VSTGUI::CTextEdit* textEdit) override;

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
	VSTGUI::CControl* getControl (int32_t id) const { return id >= 0 && id < kNumParams ? controls[id] : nullptr; }
	bool setControlValueDisplay (VSTGUI::CControl* control);
	std::string getControlDisplay (VSTGUI::CControl* control);

	void resize ();
	void idle ();
	void showSettings ();

	// Preset, pattern and settings operations built on this window.
	void previousPattern ();
	void nextPattern ();
	void random ();
	void renamePreset ();
	void setPatternFromMenu ();
	void createPresetMenu (VSTGUI::CViewContainer* topBar);
	void fillPresetMenu ();
	static std::string factoryPresetsFolder ();
	static bool makeUserPresetsFolder ();
	void saveRenamedFactoryPreset (const std::string& name);
	void showLoadPreset ();
	void showSaveasPreset ();
	bool writeVST3Preset (const std::string& path);
	// A preset file was written (after the audio side sent its chunk).
	void presetWritten (const std::string& path);
	void checkItemByPath (VSTGUI::COptionMenu* menu, const std::string& path);
	void checkCurrentPreset ();
	// Loads a preset file as its menu entry does (the menu, the arrows and the tick follow).
	bool choosePresetFile (const std::string& path);
	void closePresetBar ();

	EditorHost& getHost () { return host; }
	HiddenParamListener* getHiddenParamListener () const { return hiddenParamListener.get (); }
	VSTGUI::CBitmap* noBitmap () const { return noBitmapPicture; }
	bool isOpen () const { return openFlag; }
	double getScaleFactor () const { return scaleFactor; }
	int32_t getCurrentPresetIndex () const { return currentPresetIndex; }
	const std::string& getPresetName () const { return presetName; }

	FxView* getFxView (int slot) const { return slotStrip.getFxView (slot); }
	VSTGUI::CViewContainer* getMainContainer () const { return mainContainer; }
	SettingsView2* getSettingsView () const { return settingsView; }
	ControlValueDisplay* getValueDisplay () const { return valueDisplay; }

	VSTGUI::CColor accentColour {190, 150, 30, 255};

private:
	void buildTopBar ();
	void buildBottomBar ();

	EditorHost& host;
	std::unique_ptr<HiddenParamListener> hiddenParamListener;
	std::array<VSTGUI::CControl*, kNumParams> controls {};
	VSTGUI::CRect baseRect {0, 0, kBaseWidth, kBaseHeight};
	double scaleFactor {1.};
	bool openFlag {false};

	VSTGUI::CViewContainer* mainContainer {nullptr};
	ControlValueDisplay* valueDisplay {nullptr};
	SettingsView2* settingsView {nullptr};
	Oscilloscope* oscilloscope {nullptr};
	Vumeter* leftMeter {nullptr};
	Vumeter* rightMeter {nullptr};
	TouchDisplay* presetDisplay {nullptr};
	SlotStrip slotStrip {host};
	PatternMenus patternMenus {host, slotStrip};
	VSTGUI::SharedPointer<VSTGUI::CBitmap> noBitmapPicture;
	VSTGUI::SharedPointer<VSTGUI::CFontDesc> nameFont;
	VSTGUI::SharedPointer<VSTGUI::CFontDesc> labelFont;
	VSTGUI::SharedPointer<VSTGUI::CFontDesc> titleFont;

	std::string presetName;
	int32_t currentPresetIndex {-1};
	// A factory preset renamed by the user waits for its copy in the user's folder.
	std::string renamedFactoryCopy;

	// The preset bar's state (preset_bar.cpp).
	std::unique_ptr<PresetSession> presetSession;
	VSTGUI::COptionMenu* presetMenu {nullptr};
	VSTGUI::CTextEdit* renameEdit {nullptr};
	VSTGUI::SharedPointer<VSTGUI::CNewFileSelector> loadSelector;
	VSTGUI::SharedPointer<VSTGUI::CNewFileSelector> saveSelector;
};
