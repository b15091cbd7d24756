/*
 * Puts the preset name, the step arrows and the preset menu on the top bar and passes menu
 * choices, arrow clicks, file dialogs and renames on to a PresetSession. The bar creates that
 * session on its first build and keeps it across later builds. currentPresetIndex is the bar's own
 * copy of the current index. Most session operations first push it into the session and then read
 * the session's index back. After a change, checkItemByPath moves the menu's tick to the current
 * file. Renaming a factory preset writes a copy into the user's folder, and the session's
 * onPresetWritten hook reaches presetWritten, which rebuilds the list and the menu once that copy
 * exists.
 */
#include "editor/preset_bar.h"

#include "editor/controls/arrow_button.h"
#include "editor/editor_host.h"
#include "editor/my_menu_item.h"
#include "editor/unit_container.h"
#include "editor/view_utils.h"
#include "editor/views/touch_display.h"
#include "presets/preset_file.h"
#include "presets/preset_library.h"

#include <sys/stat.h>

using namespace VSTGUI;

namespace {

// These tags mark the two command entries so that valueChanged can tell them from the preset
// entries, which are MyMenuItem objects carrying a file path in extra.
constexpr int32_t kLoadEntryTag = 16385;
constexpr int32_t kSaveAsEntryTag = 16386;

// Recursive. A folder becomes a submenu only if something was added to it, so a folder holding
// only empty folders leaves no entry. A file becomes a MyMenuItem whose extra is its path.
void addPresetEntries (COptionMenu* menu, const std::vector<PresetMenuEntry>& entries)
{
	for (const auto& entry : entries)
	{
		if (entry.isFolder)
		{
			auto submenu = makeOwned<COptionMenu> ();
			addPresetEntries (submenu, entry.children);
			if (submenu->getNbEntries () > 0)
				menu->addEntry (submenu, entry.title.c_str ());
		}
		else
			menu->addEntry (new MyMenuItem (entry.title.c_str (), entry.path));
	}
}

// Walks the whole tree: clears the check-mark style of every menu and gives it back to the
// one menu whose entry holds `path`, with that entry current, so at most one entry anywhere
// carries the mark. True when found.
bool markPath (COptionMenu* menu, const std::string& path)
{
	// The style is cleared on every menu visited, so a tick set by an earlier call disappears even
	// from menus that no longer hold the path.
	menu->setStyle (menu->getStyle () & ~COptionMenu::kCheckStyle);
	bool found = false;
	for (int32_t i = 0; i < menu->getNbEntries (); ++i)
	{
		CMenuItem* item = menu->getEntry (i);
		// The recursive call comes before `|| found`, so every submenu is still walked and cleared
		// after a match.
		if (auto* submenu = item->getSubmenu ())
			found = markPath (submenu, path) || found;
		else if (auto* preset = dynamic_cast<MyMenuItem*> (item); preset && !found && preset->extra == path)
		{
			menu->setStyle (menu->getStyle () | COptionMenu::kCheckStyle);
			menu->setCurrent (i);
			found = true;
		}
	}
	return found;
}

// presetMenu is null before build and after close.
void checkItemByPath (COptionMenu* menu, const std::string& path)
{
	if (menu)
		markPath (menu, path);
}

} // namespace

PresetBar::PresetBar (EditorHost& host) : host (host) {}

void PresetBar::build (CFrame* windowFrame, CViewContainer* topBar, CFontDesc* font)
{
	frame = windowFrame;
	nameFont = font;
	// Only the first build creates the session. Later openings of the window reuse it, so the
	// list, the name and the index carry over.
	if (!presetSession)
	{
		presetSession = std::make_unique<PresetSession> (&host.messenger ());
		presetSession->onPresetWritten = [this] (const std::string& path) { presetWritten (path); };
		presetSession->initCurrentPresetList ();
		presetSession->initFactoryPresetList (host.factoryPresetsFolder ());
	}

	// The name box spans 180..380, with the arrows at 182..206, the name at 208..354 and the menu
	// button at 360..378.
	auto* presetBox = new UnitContainer (CRect (180, 27, 380, 62));
	presetBox->colour = CColor (25, 25, 25, 255);
	topBar->addView (presetBox);

	display = new TouchDisplay (CRect (208, 27, 354, 62), this);
	display->setFont (nameFont);
	display->setFontColor (CColor (172, 174, 176, 255));
	display->setText (presetName);
	topBar->addView (display);

	auto* previous = new ArrowButton (CRect (182, 30, 194, 60), -1, ArrowButton::kLeft);
	previous->clickCallback = [this] { previousPreset (); };
	topBar->addView (previous);
	auto* next = new ArrowButton (CRect (194, 30, 206, 60), -1, ArrowButton::kRight);
	next->clickCallback = [this] { nextPreset (); };
	topBar->addView (next);
	// This down arrow is only drawn. The option menu added below has the same rect and, being
	// added later, sits on top and takes the click.
	topBar->addView (new ArrowButton (CRect (360, 31, 378, 57), -1, ArrowButton::kDown));

	presetMenu = new COptionMenu (CRect (360, 31, 378, 57), this, kPresetMenuTag);
	presetMenu->setTransparency (true);
	// The menu draws neither text nor frame, so only the arrow beneath it shows.
	presetMenu->setStyle (kNoTextStyle | kNoFrame);
	fillPresetMenu ();
	topBar->addView (presetMenu);
}

bool PresetBar::isPresetFile (const std::string& path)
{
	return presetFormatForPath (path) != PresetFormat::none;
}

// Commands, then the factory library by category, then the user's folder.
void PresetBar::fillPresetMenu ()
{
	// Clearing first lets presetWritten call this again after a new user file appears.
	presetMenu->removeAllEntry ();
	presetMenu->addEntry (new CMenuItem ("Load", kLoadEntryTag));
	presetMenu->addEntry (new CMenuItem ("Save As", kSaveAsEntryTag));
	presetMenu->addSeparator ();
	auto factory = makeOwned<COptionMenu> ();
	addPresetEntries (factory, buildPresetMenu (host.factoryPresetsFolder ()));
	// An empty factory library adds no Factory submenu. User presets then follow at the top level,
	// after the separator.
	if (factory->getNbEntries () > 0)
		presetMenu->addEntry (factory, "Factory");
	addPresetEntries (presetMenu, buildPresetMenu (presetsFolder ()));
}

void PresetBar::setCurrentPresetIndex (int32_t index)
{
	// The index is kept even when no session exists yet. checkCurrentPreset then returns at once,
	// and later operations push the kept index into the session.
	currentPresetIndex = index;
	checkCurrentPreset ();
}

void PresetBar::checkCurrentPreset ()
{
	if (!presetSession)
		return;
	presetSession->setCurrentPresetIndex (currentPresetIndex);
	checkItemByPath (presetMenu, presetSession->currentPresetPath ());
}

void PresetBar::valueChanged (CControl* control)
{
	if (control != presetMenu || !presetMenu || !presetSession)
		return;
	int32_t index = -1;
	// getLastItemMenu gives the menu, possibly a submenu, that held the chosen entry, and writes
	// its position there into index.
	COptionMenu* inMenu = presetMenu->getLastItemMenu (index);
	CMenuItem* item = inMenu ? inMenu->getEntry (index) : nullptr;
	if (!item)
		return;
	if (item->getTag () == kLoadEntryTag || item->getTag () == kSaveAsEntryTag)
	{
		// The menu made the chosen command its current entry; the mark stays on the preset.
		checkCurrentPreset ();
		if (item->getTag () == kLoadEntryTag)
			showLoadPreset ();
		else
			showSaveasPreset ();
	}
	else if (auto* preset = dynamic_cast<MyMenuItem*> (item))
		choosePresetFile (preset->extra);
}

bool PresetBar::choosePresetFile (const std::string& path)
{
	if (!presetSession)
		return false;
	// The bar's index goes in first so that the choice starts from the index the bar knows. It is
	// read back afterwards because choosePreset may change it.
	presetSession->setCurrentPresetIndex (currentPresetIndex);
	const bool loaded = presetSession->choosePreset (path);
	currentPresetIndex = presetSession->getCurrentPresetIndex ();
	checkItemByPath (presetMenu, path);
	return loaded;
}

void PresetBar::previousPreset ()
{
	if (!presetSession)
		return;
	presetSession->setCurrentPresetIndex (currentPresetIndex);
	// When the session reports it cannot step, the index and the tick stay as they were.
	if (!presetSession->canStep ())
		return;
	presetSession->previousPreset ();
	currentPresetIndex = presetSession->getCurrentPresetIndex ();
	checkItemByPath (presetMenu, presetSession->currentPresetPath ());
}

void PresetBar::nextPreset ()
{
	if (!presetSession)
		return;
	presetSession->setCurrentPresetIndex (currentPresetIndex);
	if (!presetSession->canStep ())
		return;
	presetSession->nextPreset ();
	currentPresetIndex = presetSession->getCurrentPresetIndex ();
	checkItemByPath (presetMenu, presetSession->currentPresetPath ());
}

void PresetBar::showLoadPreset ()
{
	// A click while a dialog of the same kind is still open is ignored.
	if (!frame || (loadSelector && loadSelector->isRunning ()))
		return;
	// owned takes over the reference that create returned, so the shared pointer alone keeps the
	// selector alive.
	loadSelector = owned (CNewFileSelector::create (frame, CNewFileSelector::kSelectFile));
	loadSelector->setTitle ("Load preset");
	loadSelector->setDefaultExtension (CFileExtension ("Tessaro preset", "vstpreset"));
	loadSelector->run ([this] (CNewFileSelector* selector) {
		// Only a single selection with the VST3 preset extension is loaded. Anything else is
		// silently dropped.
		if (selector->getNumSelectedFiles () != 1 || !presetSession)
			return;
		const std::string path = selector->getSelectedFile (0);
		if (hasVST3PresetExtension (path))
			presetSession->loadVST3Preset (path);
	});
}

void PresetBar::showSaveasPreset ()
{
	if (!frame || (saveSelector && saveSelector->isRunning ()))
		return;
	saveSelector = owned (CNewFileSelector::create (frame, CNewFileSelector::kSelectSaveFile));
	saveSelector->setTitle ("Save preset as");
	saveSelector->setDefaultExtension (CFileExtension ("Tessaro preset file", "vstpreset"));
	saveSelector->setDefaultSaveName (proposedPresetFileName (presetName).c_str ());
	// Factory presets are read-only: their copies go to the user's folder.
	if (presetSession && presetSession->currentIsFactory () && makeUserPresetsFolder ())
		saveSelector->setInitialDirectory (presetsFolder ().c_str ());
	// The dialog's result goes through withPresetExtension, so a name typed without the extension
	// still gets it.
	saveSelector->run ([this] (CNewFileSelector* selector) {
		if (selector->getNumSelectedFiles () == 1)
			writeVST3Preset (withPresetExtension (selector->getSelectedFile (0)));
	});
}

bool PresetBar::writeVST3Preset (const std::string& path)
{
	// False when there is no session.
	return presetSession && presetSession->writeVST3Preset (path);
}

void PresetBar::presetWritten (const std::string& path)
{
	// Only the pending renamed factory copy triggers the refresh. Other writes, such as Save As,
	// end here.
	if (path != renamedFactoryCopy)
		return;
	renamedFactoryCopy.clear ();
	// The list is re-read before choosePresetIndexOf so that the new file is part of it when its
	// index is looked up.
	presetSession->initCurrentPresetList ();
	presetSession->choosePresetIndexOf (path);
	currentPresetIndex = presetSession->getCurrentPresetIndex ();
	if (presetMenu)
	{
		// presetMenu is null after close, so with the window closed only the session and the index
		// are updated.
		fillPresetMenu ();
		checkItemByPath (presetMenu, path);
	}
}

void PresetBar::rename (const CColor& frameColour)
{
	// One rename field at a time. renameEdit stays non-null while a field is open.
	if (!frame || !display || renameEdit)
		return;
	renameEdit = new CTextEdit (frameRectOf (display), nullptr, -1, presetName.c_str ());
	renameEdit->setFont (nameFont);
	renameEdit->setFontColor (kWhiteCColor);
	renameEdit->setBackColor (CColor (25, 25, 25, 255));
	renameEdit->setFrameColor (frameColour);
	renameEdit->setHoriAlign (kLeftText);
	renameEdit->registerTextEditListener (this);
	// If the frame refuses the modal view, the bar's only reference to the new field is released
	// and no rename starts.
	if (!frame->setModalView (renameEdit))
	{
		renameEdit->forget ();
		renameEdit = nullptr;
		return;
	}
	renameEdit->takeFocus ();
}

void PresetBar::onTextEditPlatformControlLostFocus (CTextEdit* textEdit)
{
	if (!textEdit || textEdit != renameEdit || !presetSession)
		return;
	// Both texts are read before the field stops being modal, because that can release the field.
	// renameEdit is cleared first so that any later focus loss from the same field is ignored.
	const std::string typed = textEdit->getText ().getString ();
	const std::string shown = display ? display->getText () : presetName;
	textEdit->unregisterTextEditListener (this);
	renameEdit = nullptr;
	if (frame && frame->getModalView () == textEdit)
		frame->setModalView (nullptr);
	presetSession->setCurrentPresetIndex (currentPresetIndex);
	// The factory state and the factory file name are taken before renamePreset, which may change
	// what the session holds as current.
	const bool wasFactory = presetSession->currentIsFactory ();
	const std::string factoryName = getBaseName (presetSession->currentPresetPath ());
	const std::string name = presetSession->renamePreset (typed, shown, presetName);
	// A factory preset renamed to a different name gets a user copy. Keeping the factory name
	// writes nothing.
	if (wasFactory && name != factoryName)
		saveRenamedFactoryPreset (name);
}

// A renamed factory preset becomes the user's own preset under the new name, beside the
// user's other presets and never over one of them.
void PresetBar::saveRenamedFactoryPreset (const std::string& name)
{
	if (!makeUserPresetsFolder ())
		return;
	// For example, the name "Pad" gives stem ".../Pad.vstpreset" and base ".../Pad". Taken names
	// lead to "Pad 2.vstpreset", "Pad 3.vstpreset" and so on. The base assumes
	// proposedPresetFileName ends with the extension.
	const std::string stem = presetsFolder () + "/" + proposedPresetFileName (name);
	const std::string base = stem.substr (0, stem.size () - std::string (".vstpreset").size ());
	std::string path = stem;
	struct stat info {};
	// The last candidate tried is n = 999. If it is still taken, the check below gives up without
	// writing.
	for (int n = 2; ::stat (path.c_str (), &info) == 0 && n < 1000; ++n)
		path = base + " " + std::to_string (n) + ".vstpreset";
	if (::stat (path.c_str (), &info) == 0)
		return;
	// The path is recorded before the write so that presetWritten recognises the copy when its
	// notice arrives. A failed write clears it again.
	renamedFactoryCopy = path;
	if (!writeVST3Preset (path))
		renamedFactoryCopy.clear ();
}

// True when the folder exists as a directory or has just been created. An existing plain file of
// that name gives false.
bool PresetBar::makeUserPresetsFolder ()
{
	const std::string folder = presetsFolder ();
	if (folder.empty ())
		return false;
	struct stat info {};
	if (::stat (folder.c_str (), &info) == 0)
		return S_ISDIR (info.st_mode);
	// Only the parent one level up is created. Its result is ignored because it may already exist,
	// and the folder's own mkdir decides the outcome.
	const std::string parent = folder.substr (0, folder.find_last_of ('/'));
	::mkdir (parent.c_str (), 0775);
	return ::mkdir (folder.c_str (), 0775) == 0;
}

void PresetBar::close ()
{
	// Cancels any dialog still open before the pointers are dropped.
	for (auto* selector : {loadSelector.get (), saveSelector.get ()})
		if (selector && selector->isRunning ())
			selector->cancel ();
	loadSelector = nullptr;
	saveSelector = nullptr;
	// The field is unregistered so that a focus loss arriving while the window closes does not
	// reach the bar.
	if (renameEdit)
		renameEdit->unregisterTextEditListener (this);
	renameEdit = nullptr;
	presetMenu = nullptr;
	display = nullptr;
	frame = nullptr;
}

bool PresetBar::updatePresetName (const std::string& name)
{
	// The comparison is made before the assignment. The name is stored even while no display
	// exists.
	const bool changed = name != presetName;
	presetName = name;
	if (display)
		display->setText (name);
	return changed;
}

void PresetBar::copyComponentChunk (const void* data, int32_t size)
{
	// A size of zero or less is passed on as 0.
	if (presetSession)
		presetSession->copyComponentChunk (data, size > 0 ? static_cast<size_t> (size) : 0);
}
