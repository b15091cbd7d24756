/*
 * Implements menu entries and the option-menu control. CMenuItem keeps its state in a flag word
 * that each setter sets or clears bit by bit. COptionMenu holds a shared list of entries, keeps
 * currentIndex in step as entries are inserted or removed, and keeps the control's max at the last
 * index. popup hands the menu to the platform frame and keeps it alive with remember until
 * popupFinished arrives. popupFinished then records the chosen menu and index, sets that menu's
 * current entry and reports the change to the listener between beginEdit and endEdit.
 */
#include "coptionmenu.h"

#include "cframe.h"
#include "platform_frame.h"

#include <algorithm>
#include <cmath>

namespace VSTGUI {

CMenuItem::CMenuItem (const UTF8String& title, const UTF8String& keycode, int32_t keyModifiers,
                      CBitmap* icon, int32_t flags)
: title (title), keyCode (keycode), icon (icon), flags (flags), keyModifiers (keyModifiers)
{
	// A title of "-" always makes a separator, whatever flags were passed.
	if (title == "-")
		this->flags |= kSeparator;
}

CMenuItem::CMenuItem (const UTF8String& title, COptionMenu* submenu, CBitmap* icon)
: title (title), submenu (submenu), icon (icon), flags (kNoFlags), keyModifiers (0)
{
}

CMenuItem::CMenuItem (const UTF8String& title, int32_t tag)
: title (title), flags (kNoFlags), keyModifiers (0), tag (tag)
{
}

CMenuItem::~CMenuItem () = default;

void CMenuItem::setSubmenu (COptionMenu* menu)
{
	submenu = menu;
}

void CMenuItem::setEnabled (bool state)
{
	// The enabled state is stored inverted: the kDisabled bit is set when state is false.
	flags = state ? (flags & ~kDisabled) : (flags | kDisabled);
}

void CMenuItem::setChecked (bool state)
{
	flags = state ? (flags | kChecked) : (flags & ~kChecked);
}

void CMenuItem::setIsTitle (bool state)
{
	flags = state ? (flags | kTitle) : (flags & ~kTitle);
}

void CMenuItem::setIsSeparator (bool state)
{
	flags = state ? (flags | kSeparator) : (flags & ~kSeparator);
}

void CMenuItem::setIcon (CBitmap* newIcon)
{
	icon = newIcon;
}

COptionMenu::COptionMenu () : COptionMenu (CRect (0, 0, 0, 0), nullptr, -1) {}

COptionMenu::COptionMenu (const CRect& size, IControlListener* listener, int32_t tag, CBitmap* background,
                          CBitmap* bgWhenClick, int32_t style)
: CParamDisplay (size, background, style), bgWhenClick (bgWhenClick)
{
	this->listener = listener;
	this->tag = tag;
	// With no entries, min and max are both 0; updateMax raises max as entries are added.
	setMin (0.f);
	setMax (0.f);
}

COptionMenu::~COptionMenu () = default;

void COptionMenu::updateMax ()
{
	// Max is the last index, clamped at 0 so an empty menu keeps a 0..0 range; e.g. 3 entries give
	// max 2.
	setMax (static_cast<float> (std::max (0, getNbEntries () - 1)));
}

CMenuItem* COptionMenu::addEntry (CMenuItem* item, int32_t index)
{
	if (!item)
		return nullptr;
	// owned takes over the caller's reference, so the list now owns the item.
	SharedPointer<CMenuItem> entry = owned (item);
	// An out-of-range index, including the default -1, appends.
	if (index < 0 || index >= getNbEntries ())
		menuItems.push_back (entry);
	else
	{
		menuItems.insert (menuItems.begin () + index, entry);
		// Inserting at or before the current entry shifts it, so currentIndex keeps naming the
		// same item; e.g. current 2, insert at 1, current becomes 3.
		if (currentIndex >= index)
			++currentIndex;
	}
	updateMax ();
	return item;
}

CMenuItem* COptionMenu::addEntry (COptionMenu* submenu, const UTF8String& title)
{
	return addEntry (new CMenuItem (title, submenu));
}

CMenuItem* COptionMenu::addEntry (const UTF8String& title, int32_t index, int32_t itemFlags)
{
	// A "-" title yields a separator with an empty title rather than an entry titled "-".
	if (title == "-")
		return addSeparator (index);
	return addEntry (new CMenuItem (title, nullptr, 0, nullptr, itemFlags), index);
}

CMenuItem* COptionMenu::addSeparator (int32_t index)
{
	return addEntry (new CMenuItem ("", nullptr, 0, nullptr, CMenuItem::kSeparator), index);
}

bool COptionMenu::removeEntry (int32_t index)
{
	if (index < 0 || index >= getNbEntries ())
		return false;
	menuItems.erase (menuItems.begin () + index);
	// Removing the current entry leaves no current entry; removing an earlier one shifts
	// currentIndex back by one.
	if (currentIndex == index)
		currentIndex = -1;
	else if (currentIndex > index)
		--currentIndex;
	updateMax ();
	invalid ();
	return true;
}

bool COptionMenu::removeAllEntry ()
{
	menuItems.clear ();
	currentIndex = -1;
	// The last-result record may point at entries that are gone, so it is reset too.
	lastMenu = nullptr;
	lastResult = -1;
	updateMax ();
	invalid ();
	return true;
}

CMenuItem* COptionMenu::getCurrent () const
{
	return getEntry (currentIndex);
}

int32_t COptionMenu::getCurrentIndex (bool countSeparator) const
{
	// Without separators counted, the result is the number of non-separator entries before the
	// current one; e.g. [A, -, B] with current 2 gives 1.
	if (currentIndex < 0 || countSeparator)
		return currentIndex;
	int32_t index = 0;
	for (int32_t i = 0; i < currentIndex && i < getNbEntries (); ++i)
		if (!menuItems[i]->isSeparator ())
			++index;
	return index;
}

bool COptionMenu::setCurrent (int32_t index, bool countSeparator)
{
	// Maps a non-separator index to a raw list index; e.g. [A, -, B] with index 1 gives raw 2.
	// When no such entry exists, raw stays -1 and the call fails below.
	if (!countSeparator)
	{
		int32_t seen = -1;
		int32_t raw = -1;
		for (int32_t i = 0; i < getNbEntries (); ++i)
			if (!menuItems[i]->isSeparator () && ++seen == index)
			{
				raw = i;
				break;
			}
		index = raw;
	}
	if (index < 0 || index >= getNbEntries ())
		return false;
	currentIndex = index;
	value = static_cast<float> (index);
	invalid ();
	return true;
}

CMenuItem* COptionMenu::getEntry (int32_t index) const
{
	if (index < 0 || index >= getNbEntries ())
		return nullptr;
	return menuItems[index];
}

COptionMenu* COptionMenu::getSubMenu (int32_t index) const
{
	auto* item = getEntry (index);
	return item ? item->getSubmenu () : nullptr;
}

bool COptionMenu::checkEntry (int32_t index, bool state)
{
	auto* item = getEntry (index);
	if (!item || item->isSeparator ())
		return false;
	item->setChecked (state);
	return true;
}

bool COptionMenu::checkEntryAlone (int32_t index)
{
	if (!getEntry (index))
		return false;
	// Every other entry, separators included, is unchecked.
	for (int32_t i = 0; i < getNbEntries (); ++i)
		menuItems[i]->setChecked (i == index);
	return true;
}

bool COptionMenu::isCheckEntry (int32_t index) const
{
	auto* item = getEntry (index);
	return item && item->isChecked ();
}

COptionMenu* COptionMenu::getLastItemMenu (int32_t& idxInMenu) const
{
	// Without a recorded menu the index is -1, whatever lastResult holds.
	idxInMenu = lastMenu ? lastResult : -1;
	return lastMenu;
}

void COptionMenu::setValue (float newValue)
{
	// Indices come from normalised host values: take the nearest entry, not the one below.
	long index = std::lround (newValue);
	// Out-of-range values are ignored, leaving current entry and value unchanged; e.g. with 3
	// entries 1.6 selects 2, while 2.6 rounds to 3 and is dropped.
	if (index < 0 || index >= getNbEntries ())
		return;
	currentIndex = static_cast<int32_t> (index);
	CParamDisplay::setValue (static_cast<float> (index));
	invalid ();
}

void COptionMenu::setStyle (int32_t newStyle)
{
	CParamDisplay::setStyle (newStyle);
}

std::string COptionMenu::getDisplayText () const
{
	auto* item = getCurrent ();
	return item ? item->getTitle ().getString () : std::string ();
}

void COptionMenu::draw (CDrawContext* context)
{
	if (style & kNoDrawStyle)
		return;
	// While the popup is open, the pressed-state bitmap, if set, replaces the background.
	drawBack (context, popupOpen && bgWhenClick ? bgWhenClick.get () : nullptr);
	if (!(style & kNoTextStyle))
		drawPlatformText (context, getDisplayText ());
	setDirty (false);
}

CMouseEventResult COptionMenu::onMouseDown (CPoint& where, const CButtonState& buttons)
{
	if (!(buttons & kLButton))
		return kMouseEventNotHandled;
	popup ();
	return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}

int32_t COptionMenu::onKeyDown (VstKeyCode& keyCode)
{
	if (keyCode.modifier == 0 && (keyCode.virt == VKEY_RETURN || keyCode.virt == VKEY_SPACE))
		return popup () ? 1 : -1;
	return -1;
}

bool COptionMenu::popup ()
{
	CFrame* frame = getFrame ();
	if (!frame)
		return false;
	// Anchors at the bottom-left corner so the menu opens below the control; a control without
	// height uses its top edge.
	CPoint where (size.left, size.getHeight () > 0. ? size.bottom : size.top);
	// Converts to frame coordinates without zoom, since the overload below applies the frame
	// transform itself and passes the zoom on separately.
	getGlobalTransform ().transform (where);
	where.x /= frame->getZoom ();
	where.y /= frame->getZoom ();
	// anchorHeight is set only for this call, so popups opened directly through the other overload
	// pass a height of 0.
	anchorHeight = size.getHeight ();
	bool result = popup (frame, where);
	anchorHeight = 0.;
	return result;
}

bool COptionMenu::popup (CFrame* frame, const CPoint& frameLocation, const Callback& callback)
{
	// Refuses while a popup is already open, so the menu cannot be shown twice.
	if (!frame || !frame->getPlatformFrame () || menuItems.empty () || popupOpen)
		return false;
	CPoint where (frameLocation);
	frame->getTransform ().transform (where);
	// Clearing the last result first means a dismissed popup leaves lastMenu null.
	lastMenu = nullptr;
	lastResult = -1;
	popupCallback = callback;
	popupOpen = true;
	// remember keeps the menu alive while the platform shows it; the matching forget is in
	// popupFinished, or just below when showing fails.
	remember ();
	if (!frame->getPlatformFrame ()->showMenu (this, where, frame->getZoom (), anchorHeight * frame->getZoom ()))
	{
		popupOpen = false;
		forget ();
		return false;
	}
	invalid ();
	return true;
}

void COptionMenu::popupFinished (COptionMenu* menu, int32_t index)
{
	// Without an open popup this returns at once, so a second finish cannot forget twice.
	if (!popupOpen)
		return;
	popupOpen = false;
	invalid ();
	// A null menu or an index with no entry means the popup was dismissed: nothing is recorded and
	// no listener is told.
	if (menu && menu->getEntry (index))
	{
		lastMenu = menu;
		lastResult = index;
		// A sub-menu's current entry and value are set directly without redrawing it; only this
		// top menu goes through setValue.
		if (menu != this)
		{
			menu->currentIndex = index;
			menu->value = static_cast<float> (index);
		}
		else
			setValue (static_cast<float> (index));
		// The listener always hears from this top menu, even for a sub-menu choice;
		// getLastItemMenu tells which menu was used.
		beginEdit ();
		valueChanged ();
		endEdit ();
		if (popupCallback)
			popupCallback (this);
	}
	popupCallback = nullptr;
	// forget may release the last reference to this menu, so it comes last.
	forget ();
}

} // namespace VSTGUI
