#pragma once

#include "ctextlabel.h"

#include <functional>
#include <vector>

namespace VSTGUI {

class COptionMenu;
class CFrame;

// One entry of an option menu: a title, or a separator, optionally with a sub-menu, a tag,
// a check mark and a disabled state.
class CMenuItem : public CBaseObject
{
public:
	enum Flags : int32_t
	{
		kNoFlags = 0,
		kDisabled = 1 << 0,
		kTitle = 1 << 1,
		kChecked = 1 << 2,
		kSeparator = 1 << 3
	};

	CMenuItem (const UTF8String& title, const UTF8String& keycode = nullptr, int32_t keyModifiers = 0,
	           CBitmap* icon = nullptr, int32_t flags = kNoFlags);
	CMenuItem (const UTF8String& title, COptionMenu* submenu, CBitmap* icon = nullptr);
	CMenuItem (const UTF8String& title, int32_t tag);
	~CMenuItem () override;

	virtual void setTitle (const UTF8String& title) { this->title = title; }
	const UTF8String& getTitle () const { return title; }
	virtual void setSubmenu (COptionMenu* submenu);
	COptionMenu* getSubmenu () const { return submenu; }
	virtual void setEnabled (bool state = true);
	bool isEnabled () const { return !(flags & kDisabled); }
	virtual void setChecked (bool state = true);
	bool isChecked () const { return flags & kChecked; }
	virtual void setIsTitle (bool state = true);
	bool isTitle () const { return flags & kTitle; }
	virtual void setIsSeparator (bool state = true);
	bool isSeparator () const { return flags & kSeparator; }
	virtual void setIcon (CBitmap* icon);
	CBitmap* getIcon () const { return icon; }
	virtual void setTag (int32_t newTag) { tag = newTag; }
	int32_t getTag () const { return tag; }
	const UTF8String& getKeycode () const { return keyCode; }
	int32_t getKeyModifiers () const { return keyModifiers; }

protected:
	UTF8String title;
	UTF8String keyCode;
	SharedPointer<COptionMenu> submenu;
	SharedPointer<CBitmap> icon;
	int32_t flags;
	int32_t keyModifiers;
	int32_t tag {-1};
};

using CMenuItemList = std::vector<SharedPointer<CMenuItem>>;

// A control that shows its current entry and, on a click or popup(), opens its menu in a
// window of its own over the host. The value is the index of the current entry (separators
// included). A choice sets the chosen menu's current entry, records it as the last result and
// reports the top menu to its listener, between beginEdit and endEdit.
class COptionMenu : public CParamDisplay
{
public:
	enum Style : int32_t
	{
		kPopupStyle = 1 << 11,
		kCheckStyle = 1 << 12,
		kMultipleCheckStyle = 1 << 13
	};
	using Callback = std::function<void (COptionMenu* menu)>;

	COptionMenu ();
	COptionMenu (const CRect& size, IControlListener* listener, int32_t tag, CBitmap* background = nullptr,
	             CBitmap* bgWhenClick = nullptr, int32_t style = 0);
	~COptionMenu () override;

	virtual CMenuItem* addEntry (CMenuItem* item, int32_t index = -1);
	virtual CMenuItem* addEntry (COptionMenu* submenu, const UTF8String& title);
	virtual CMenuItem* addEntry (const UTF8String& title, int32_t index = -1,
	                             int32_t itemFlags = CMenuItem::kNoFlags);
	virtual CMenuItem* addSeparator (int32_t index = -1);
	virtual bool removeEntry (int32_t index);
	virtual bool removeAllEntry ();

	CMenuItem* getCurrent () const;
	int32_t getCurrentIndex (bool countSeparator = false) const;
	virtual bool setCurrent (int32_t index, bool countSeparator = true);
	CMenuItem* getEntry (int32_t index) const;
	int32_t getNbEntries () const { return static_cast<int32_t> (menuItems.size ()); }
	COptionMenu* getSubMenu (int32_t index) const;
	CMenuItemList* getItems () { return &menuItems; }
	virtual bool checkEntry (int32_t index, bool state);
	virtual bool checkEntryAlone (int32_t index);
	bool isCheckEntry (int32_t index) const;

	// The entry chosen in the last popup: its index and the menu (this or a sub-menu) it is in.
	int32_t getLastResult () const { return lastResult; }
	COptionMenu* getLastItemMenu (int32_t& idxInMenu) const;

	// Opens the menu under the control (or at its top-left corner when it has no height).
	// Returns at once; the choice arrives later through the listener. False when the menu is
	// not in an open frame or has no entries.
	bool popup ();
	// Opens the menu at `frameLocation` (frame coordinates); `callback` runs after a choice.
	bool popup (CFrame* frame, const CPoint& frameLocation, const Callback& callback = {});
	bool isPopupOpen () const { return popupOpen; }

	void setValue (float value) override;
	void setStyle (int32_t newStyle) override;
	void draw (CDrawContext* context) override;
	CMouseEventResult onMouseDown (CPoint& where, const CButtonState& buttons) override;
	int32_t onKeyDown (VstKeyCode& keyCode) override;

	// Called by the menu window when an entry was chosen (menu null: dismissed).
	void popupFinished (COptionMenu* menu, int32_t index);

protected:
	std::string getDisplayText () const override;
	void updateMax ();

	CMenuItemList menuItems;
	SharedPointer<CBitmap> bgWhenClick;
	COptionMenu* lastMenu {nullptr};
	Callback popupCallback;
	double anchorHeight {0.};
	int32_t currentIndex {-1};
	int32_t lastResult {-1};
	bool popupOpen {false};
};

} // namespace VSTGUI
