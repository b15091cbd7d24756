#pragma once

#include "engine/parameters.h"
#include "platform/vst3/vstgui_editor.h"
#include "presets/preset_session.h"
#include "vst3/editor_link.h"
#include "vst3/parameter_listener.h"
#include "vst3/plugin_wrapper.h"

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

namespace Steinberg {
namespace Vst {
class TessaroController;
}
} // namespace Steinberg

// The plug-in's window: the top bar with preset name, scope, meters and master volume, four
// slot rows with their effect panels, and the bottom bar. Every control's tag is its
// parameter ID; the control table maps IDs back to the controls so host changes move them.
class TessaroEditor : public Steinberg::Vst::VSTGUIEditor,
                      public VSTGUI::IControlListener,
                      public VSTGUI::IMouseObserver,
                      public VSTGUI::IDropTarget,
                      public VSTGUI::ITextEditListener,
                      public EditorLink
{
public:
	static constexpr int kNumSlots = 4;
	static constexpr int kNumParams = kNumParameters;
	static constexpr double kBaseWidth = 760.;
	static constexpr double kBaseHeight = 470.;
	static constexpr int32_t kPresetMenuTag = 0x4000;
	static constexpr int32_t kLoopMenuTag = 0x8000;
	static constexpr int32_t kGaterMenuTag = 0x8007;

	// Zoom of each editor-size step (hidden parameter 0 × 5, rounded).
	static constexpr std::array<double, 6> kScaleTable {0.75, 1.0, 1.25, 1.5, 1.75, 2.0};
	static double scaleForSize (double normalizedSize);

	TessaroEditor (Steinberg::Vst::EditController* controller, Steinberg::ViewRect* size);
	~TessaroEditor () override;

	static Steinberg::IPlugView* create (Steinberg::Vst::TessaroController* controller);

	// IPlugView size negotiation
	Steinberg::tresult PLUGIN_API getSize (Steinberg::ViewRect* size) override;
	Steinberg::tresult PLUGIN_API onSize (Steinberg::ViewRect* newSize) override;
	bool PLUGIN_API open (void* parent, const VSTGUI::PlatformType& type) override;
	void PLUGIN_API close () override;
	VSTGUI::CMessageResult notify (VSTGUI::CBaseObject* sender, VSTGUI::IdStringPtr message) override;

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

	// IDropTarget: one preset file dropped on the window loads as chosen from the menu;
	// anything else is refused while it is dragged.
	VSTGUI::DragOperation onDragEnter (VSTGUI::DragEventData data) override;
	VSTGUI::DragOperation onDragMove (VSTGUI::DragEventData data) override { return onDragEnter (data); }
	void onDragLeave (VSTGUI::DragEventData data) override {}
	bool onDrop (VSTGUI::DragEventData data) override;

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

	int32_t addControl (VSTGUI::CControl* control);
	int32_t removeControl (VSTGUI::CControl* control);
	VSTGUI::CControl* getControl (int32_t id) const { return id >= 0 && id < kNumParams ? controls[id] : nullptr; }
	bool setControlValueDisplay (VSTGUI::CControl* control);
	std::string getControlDisplay (VSTGUI::CControl* control);
	void updateMenuItems ();

	void resize ();
	void idle ();
	void showSettings ();
	void hideSettings ();

	// The slot strip's drag of a row onto another.
	void setFxUnitIndex (VSTGUI::CPoint& where, FxMover* handle);
	void moveFxUnit (VSTGUI::CPoint& where, FxMover* handle);
	void dropFxUnit (VSTGUI::CPoint& where, FxMover* handle);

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
	void createSettingsView ();
	void updateGaterValues ();
	void updateLooperValues ();
	void processLoopContextMenu ();
	void processGaterContextMenu ();
	void populateAndShowLoopContextMenu (int32_t slot, const VSTGUI::CPoint& where);
	void populateAndShowGaterContextMenu (int32_t slot, const VSTGUI::CPoint& where);
	void showLoadPreset ();
	void showSaveasPreset ();
	bool writeVST3Preset (const std::string& path);
	void checkItemByPath (VSTGUI::COptionMenu* menu, const std::string& path);
	void checkCurrentPreset ();
	// Loads a preset file as its menu entry does (the menu, the arrows and the tick follow).
	bool choosePresetFile (const std::string& path);
	void closePresetBar ();
	void openHelpUrl ();

	PluginWrapper& getWrapper () { return *wrapper; }
	HiddenParamListener* getHiddenParamListener () const { return hiddenParamListener.get (); }
	VSTGUI::CBitmap* noBitmap () const { return noBitmapPicture; }
	bool isOpen () const { return openFlag; }
	double getScaleFactor () const { return scaleFactor; }
	int32_t getCurrentPresetIndex () const { return currentPresetIndex; }
	const std::string& getPresetName () const { return presetName; }
	// The slot that holds `effect` (searched 1 to 4), as 0..3, or -1.
	int slotHolding (int effect) const;
	// A view's rectangle in unzoomed frame coordinates.
	static VSTGUI::CRect frameRectOf (const VSTGUI::CView* view);

	FxView* getFxView (int slot) const { return slot >= 0 && slot < kNumSlots ? fxViews[slot] : nullptr; }
	UnitContainer* getSlotRow (int slot) const { return slot >= 0 && slot < kNumSlots ? slotRows[slot] : nullptr; }
	VSTGUI::CViewContainer* getMainContainer () const { return mainContainer; }
	SettingsView2* getSettingsView () const { return settingsView; }
	ControlValueDisplay* getValueDisplay () const { return valueDisplay; }

	VSTGUI::CColor accentColour {190, 150, 30, 255};

private:
	void buildTopBar ();
	void buildSlotRow (int slot, const std::vector<std::string>& effectNames);
	void buildBottomBar ();
	bool isSpecialHost () const;

	Steinberg::Vst::TessaroController* tessaroController;
	std::unique_ptr<PluginWrapper> wrapper;
	std::unique_ptr<HiddenParamListener> hiddenParamListener;
	Steinberg::IPtr<ParameterListener> parameterListener;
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
	std::array<UnitContainer*, kNumSlots> slotRows {};
	std::array<FxMover*, kNumSlots> movers {};
	std::array<VSTGUI::COptionMenu*, kNumSlots> effectSelectors {};
	std::array<FxView*, kNumSlots> fxViews {};
	VSTGUI::CTextLabel* dragLabel {nullptr};
	VSTGUI::SharedPointer<VSTGUI::CBitmap> dragPicture;
	VSTGUI::SharedPointer<VSTGUI::CBitmap> noBitmapPicture;
	VSTGUI::SharedPointer<VSTGUI::CFontDesc> nameFont;
	VSTGUI::SharedPointer<VSTGUI::CFontDesc> labelFont;
	VSTGUI::SharedPointer<VSTGUI::CFontDesc> titleFont;

	std::string presetName;
	std::string componentChunk;
	int32_t currentPresetIndex {-1};

	// The preset bar's and the pattern menus' state (preset_bar.cpp, views/pattern_menus.cpp).
	std::unique_ptr<PresetMessenger> presetMessenger;
	std::unique_ptr<PresetSession> presetSession;
	VSTGUI::COptionMenu* presetMenu {nullptr};
	VSTGUI::COptionMenu* loopMenu {nullptr};
	VSTGUI::COptionMenu* gaterMenu {nullptr};
	VSTGUI::CTextEdit* renameEdit {nullptr};
	VSTGUI::SharedPointer<VSTGUI::CNewFileSelector> loadSelector;
	VSTGUI::SharedPointer<VSTGUI::CNewFileSelector> saveSelector;
};
