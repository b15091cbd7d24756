#pragma once

#include "../coptionmenu.h"

#include "cairo_handles.h"

#include <xcb/xcb.h>

#include <vector>

namespace VSTGUI {
namespace X11 {

// Pop-up menus as override-redirect windows on the root window, one per open level, with
// the pointer and keyboard grabbed while they are open. Positions are root window pixels.
class MenuStack
{
public:
	void attach (xcb_connection_t* connection, xcb_screen_t* screen, xcb_window_t frameWindow);

	// Closes whatever was open and shows `menu` at `where` (frame window pixels).
	bool show (COptionMenu* menu, const CPoint& where, double zoom, double anchorHeight);
	// Closes every level; the menu learns that nothing was chosen.
	void close ();

	bool isOpen () const { return !levels.empty (); }
	int levelCount () const { return static_cast<int> (levels.size ()); }
	uint32_t levelWindow (int level) const;
	bool itemRect (int level, int index, CRect& rootRect) const;

	// Redraws the level shown in `window`; false if the window is none of the menus'.
	bool onExpose (xcb_window_t window);
	void onButtonPress (double rootX, double rootY);
	void onButtonRelease (double rootX, double rootY);
	void onMotion (double rootX, double rootY);
	void onKey (const VstKeyCode& key);

private:
	struct Level
	{
		SharedPointer<COptionMenu> menu;
		xcb_window_t window {0};
		Cairo::Surface surface;
		CRect rootRect;
		std::vector<CRect> itemRects; // menu window pixels
		int hovered {-1};
	};
	struct Metrics
	{
		double itemHeight, separatorHeight, leftPad, rightPad, fontSize, border;
	};

	Metrics metrics () const;
	int levelAt (CPoint rootPoint, int& item) const;
	void openLevel (COptionMenu* menu, CPoint rootPos, const CRect* parentItemRoot, double anchorHeight = 0.);
	void closeLevelsAbove (int level);
	void closeWindows ();
	void draw (Level& level);
	void setHovered (int levelIndex, int item);
	void choose (int level, int item);

	xcb_connection_t* connection {nullptr};
	xcb_screen_t* screen {nullptr};
	xcb_window_t frameWindow {0};
	std::vector<Level> levels;
	SharedPointer<COptionMenu> topMenu;
	double zoom {1.};
	uint32_t openTime {0};
	bool pressedInside {false};
};

} // namespace X11
} // namespace VSTGUI
