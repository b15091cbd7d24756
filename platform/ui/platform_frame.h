#pragma once

#include "cframe.h"

namespace VSTGUI {

// The window side of a frame. CFrame talks only to this interface; platform/ui/linux
// implements it with xcb.
class IPlatformFrame
{
public:
	virtual ~IPlatformFrame () noexcept = default;
	virtual uint32_t getWindow () const = 0;
	virtual bool setSize (int width, int height) = 0;
	virtual void invalidRect (const CRect& rect) = 0; // window pixels
	virtual CRect getDirtyRegion () const = 0;
	virtual void flush () = 0;
	virtual bool getCurrentMousePosition (CPoint& where) const = 0; // window pixels
	virtual CButtonState getCurrentMouseButtons () const = 0;
	// A view that takes keys (text entry) gained or lost the focus: the window asks its host
	// for the keyboard, and gives it back when done.
	virtual void takeKeyboardFocus () = 0;
	virtual void releaseKeyboardFocus () = 0;
	// Shows `menu` (and its sub-menus) in a pop-up window whose top-left corner is at
	// `where` (window pixels), scaled by `zoom`. Without room below, the menu goes above
	// `where` less `anchorHeight` (the control it opens from).
	virtual bool showMenu (COptionMenu* menu, const CPoint& where, double zoom, double anchorHeight = 0.) = 0;
	virtual void closeMenu () = 0;
	// Open menu windows, outermost first, and where their entries are on the screen (root
	// window pixels); used by tests and by keyboard navigation.
	virtual int getMenuLevelCount () const = 0;
	virtual uint32_t getMenuWindow (int level) const = 0;
	virtual bool getMenuItemRect (int level, int index, CRect& rootRect) const = 0;
	virtual X11::IRunLoop* getRunLoop () const = 0;
};

std::unique_ptr<IPlatformFrame> createX11PlatformFrame (CFrame* frame, uint32_t parentWindow,
                                                        const SharedPointer<X11::IRunLoop>& runLoop);

} // namespace VSTGUI

namespace VSTGUI {

// Draws what waits in every open frame; run after each timer tick and event batch, so that
// changes made in callbacks show without a redraw timer of our own.
void flushAllFrames ();

} // namespace VSTGUI
