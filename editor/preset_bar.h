#pragma once

#include "platform/ui/vstgui.h"
#include "presets/preset_session.h"

#include <cstdint>
#include <memory>
#include <string>

class EditorHost;
class TouchDisplay;

// The preset bar of the window: the preset name, the arrows that step through the preset
// list, the menu mirroring the factory and user folders with its load and save dialogs, and
// renaming in a field laid over the name. It is the listener of its own controls and keeps
// the preset list, the name and the current index across openings of the window.
class PresetBar : public VSTGUI::IControlListener, public VSTGUI::ITextEditListener
{
public:
	static constexpr int32_t kPresetMenuTag = 0x4000;

	explicit PresetBar (EditorHost& host);
	PresetBar (const PresetBar&) = delete;
	PresetBar& operator= (const PresetBar&) = delete;

	// Adds the name box, the name, the arrows and the menu to `topBar`, in the window `frame`.
	void build (VSTGUI::CFrame* frame, VSTGUI::CViewContainer* topBar, VSTGUI::CFontDesc* nameFont);
	// Ends an open dialog and the rename field; the views are gone with the window.
	void close ();

	// The name shown; a double-click on it starts a rename.
	TouchDisplay* getDisplay () const { return display; }
	// Lays the rename field, framed in `frameColour`, over the name and gives it the keyboard.
	void rename (const VSTGUI::CColor& frameColour);
	// Loads a preset file as its menu entry does (the menu, the arrows and the tick follow).
	bool choosePresetFile (const std::string& path);
	static bool isPresetFile (const std::string& path);

	// What the plug-in reports of its preset.
	// True when the name shown changed.
	bool updatePresetName (const std::string& name);
	// The processor's current preset: kept, and ticked in the menu.
	void setCurrentPresetIndex (int32_t index);
	void copyComponentChunk (const void* data, int32_t size);
	int32_t getCurrentPresetIndex () const { return currentPresetIndex; }
	const std::string& getPresetName () const { return presetName; }

	static bool makeUserPresetsFolder ();

	// IControlListener (the preset menu)
	void valueChanged (VSTGUI::CControl* control) override;
	// ITextEditListener (the rename field)
	void onTextEditPlatformControlTookFocus (VSTGUI::CTextEdit* textEdit) override {}
	void onTextEditPlatformControlLostFocus (VSTGUI::CTextEdit* textEdit) override;

private:
	void fillPresetMenu ();
	void checkCurrentPreset ();
	void previousPreset ();
	void nextPreset ();
	void showLoadPreset ();
	void showSaveasPreset ();
	bool writeVST3Preset (const std::string& path);
	// A preset file was written (after the audio side sent its chunk).
	void presetWritten (const std::string& path);
	void saveRenamedFactoryPreset (const std::string& name);

	EditorHost& host;
	std::unique_ptr<PresetSession> presetSession;
	std::string presetName;
	int32_t currentPresetIndex {-1};
	// A factory preset renamed by the user waits for its copy in the user's folder.
	std::string renamedFactoryCopy;

	VSTGUI::CFrame* frame {nullptr};
	TouchDisplay* display {nullptr};
	VSTGUI::COptionMenu* presetMenu {nullptr};
	VSTGUI::CTextEdit* renameEdit {nullptr};
	VSTGUI::SharedPointer<VSTGUI::CFontDesc> nameFont;
	VSTGUI::SharedPointer<VSTGUI::CNewFileSelector> loadSelector;
	VSTGUI::SharedPointer<VSTGUI::CNewFileSelector> saveSelector;
};
