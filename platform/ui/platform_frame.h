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
	virtual void takeKeyboardFocus () = 0;
	// Shows `menu` (and its sub-menus) in a pop-up window whose top-left corner is at
	// `where` (window pixels), scaled by `zoom`.
	virtual bool showMenu (COptionMenu* menu, const CPoint& where, double zoom) = 0;
	virtual void closeMenu () = 0;
	virtual X11::IRunLoop* getRunLoop () const = 0;
};

std::unique_ptr<IPlatformFrame> createX11PlatformFrame (CFrame* frame, uint32_t parentWindow,
                                                        const SharedPointer<X11::IRunLoop>& runLoop);

} // namespace VSTGUI
