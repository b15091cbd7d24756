// The preset bar, the pattern menus, the settings panel and the Random action that this window
// offers. Until their own views exist these keep the window complete: the settings panel is
// an empty hidden page and the other operations do nothing.
#include "editor/panel_placeholders.h"
#include "editor/tessaro_editor.h"

using namespace VSTGUI;

void TessaroEditor::previousPattern () {}

void TessaroEditor::nextPattern () {}

void TessaroEditor::random () {}

void TessaroEditor::renamePreset () {}

void TessaroEditor::setPatternFromMenu () {}

void TessaroEditor::createPresetMenu (CViewContainer* topBar) {}

void TessaroEditor::createSettingsView ()
{
	if (!frame)
		return;
	settingsView = new SettingsView2 (frame->getViewSize (), this);
	settingsView->setVisible (false);
	frame->addView (settingsView);
}

void TessaroEditor::updateGaterValues () {}

void TessaroEditor::updateLooperValues () {}

void TessaroEditor::processLoopContextMenu () {}

void TessaroEditor::processGaterContextMenu () {}

void TessaroEditor::populateAndShowLoopContextMenu (int32_t slot, const CPoint& where) {}

void TessaroEditor::populateAndShowGaterContextMenu (int32_t slot, const CPoint& where) {}
