/*
 * Shows a COptionMenu and its sub-menus as a stack of borderless root windows, one Level per open
 * menu, laid out and drawn here with cairo. show opens the top level and grabs pointer and
 * keyboard on it, so the frame passes every press, release, motion and key to the on* methods
 * while isOpen. These find the level under the pointer and open or close sub-menus as the hover
 * moves. They end in choose or close, which destroy the windows and report to the top menu through
 * popupFinished.
 */
#include "x11_menus.h"

#include "x11_support.h"

#include <cairo-xcb.h>

#include <algorithm>
#include <cmath>

namespace VSTGUI {
namespace X11 {

namespace {

// A release this soon after a menu opened belongs to the click that opened it.
constexpr uint32_t kMenuReleaseGraceMs = 300;

// Separators, titles, disabled entries and missing ones can't be hovered or chosen.
bool selectable (CMenuItem* item)
{
	return item && !item->isSeparator () && !item->isTitle () && item->isEnabled ();
}

} // namespace

void MenuStack::attach (xcb_connection_t* c, xcb_screen_t* s, xcb_window_t w)
{
	connection = c;
	screen = s;
	frameWindow = w;
}

bool MenuStack::show (COptionMenu* menu, const CPoint& where, double menuZoom, double anchorHeight)
{
	close ();
	zoom = menuZoom;
	xcb_connection_t* c = connection;
	// The point is translated to root coordinates, since menu windows are children of the root;
	// without a reply nothing opens.
	Reply<xcb_translate_coordinates_reply_t> reply (xcb_translate_coordinates_reply (
	    c,
	    xcb_translate_coordinates (c, frameWindow, screen->root, static_cast<int16_t> (where.x),
	                               static_cast<int16_t> (where.y)),
	    nullptr));
	if (!reply)
		return false;
	topMenu = menu;
	// openTime and pressedInside feed the release grace in onButtonRelease.
	openTime = nowMs ();
	pressedInside = false;
	openLevel (menu, CPoint (reply->dst_x, reply->dst_y), nullptr, anchorHeight);
	uint32_t pointerMask = XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE | XCB_EVENT_MASK_POINTER_MOTION;
	// Both grabs go to the first level's window, so events reach this connection wherever the
	// pointer is; positions are then taken from root coordinates.
	xcb_window_t grabWindow = levels.front ().window;
	Reply<xcb_grab_pointer_reply_t> pointerGrab (xcb_grab_pointer_reply (
	    c,
	    xcb_grab_pointer (c, 0, grabWindow, static_cast<uint16_t> (pointerMask), XCB_GRAB_MODE_ASYNC,
	                      XCB_GRAB_MODE_ASYNC, XCB_NONE, XCB_NONE, XCB_CURRENT_TIME),
	    nullptr));
	Reply<xcb_grab_keyboard_reply_t> keyboardGrab (xcb_grab_keyboard_reply (
	    c, xcb_grab_keyboard (c, 0, grabWindow, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC), nullptr));
	xcb_flush (c);
	return true;
}

void MenuStack::close ()
{
	closeWindows ();
	// topMenu is moved out before popupFinished, so a close or show made from inside that call
	// finds no menu to report again.
	if (auto top = std::move (topMenu))
		top->popupFinished (nullptr, -1);
}

uint32_t MenuStack::levelWindow (int level) const
{
	return level >= 0 && level < levelCount () ? levels[level].window : 0;
}

bool MenuStack::itemRect (int level, int index, CRect& rootRect) const
{
	if (level < 0 || level >= levelCount ())
		return false;
	const auto& m = levels[level];
	if (index < 0 || index >= static_cast<int> (m.itemRects.size ()))
		return false;
	rootRect = m.itemRects[index];
	rootRect.offset (m.rootRect.left, m.rootRect.top);
	return true;
}

bool MenuStack::onExpose (xcb_window_t w)
{
	for (auto& m : levels)
		if (m.window == w)
		{
			draw (m);
			return true;
		}
	return false;
}

int MenuStack::levelAt (CPoint rootPoint, int& item) const
{
	// Searched from the deepest level down, since a sub-menu may overlap its parent; item stays -1
	// over a border or padding.
	for (int level = levelCount () - 1; level >= 0; --level)
	{
		const auto& m = levels[level];
		if (!m.rootRect.pointInside (rootPoint))
			continue;
		CPoint local (rootPoint.x - m.rootRect.left, rootPoint.y - m.rootRect.top);
		item = -1;
		for (size_t i = 0; i < m.itemRects.size (); ++i)
			if (m.itemRects[i].pointInside (local))
				item = static_cast<int> (i);
		return level;
	}
	return -1;
}

MenuStack::Metrics MenuStack::metrics () const
{
	double z = zoom;
	// Sizes scale with zoom in this order: item height 20, separator 9, left pad 24, right pad 26,
	// font 12, border at least 1. At zoom 1.5 that is 30, 14, 36, 39, 18, 2.
	return {std::round (20. * z), std::round (9. * z), std::round (24. * z), std::round (26. * z),
	        std::round (12. * z), std::max (1., std::round (z))};
}

void MenuStack::openLevel (COptionMenu* menu, CPoint rootPos, const CRect* parentItemRoot, double anchorHeight)
{
	Level level;
	level.menu = menu;
	auto m = metrics ();
	CFontDesc font ("Arial", m.fontSize);
	auto measure = COffscreenContext::create (CPoint (1, 1));
	measure->setFont (&font);
	// Columns are at least 60 pixels times zoom wide, else as wide as the longest title plus both
	// pads.
	double textWidth = 60. * zoom;
	int count = menu->getNbEntries ();
	for (int i = 0; i < count; ++i)
		if (auto* item = menu->getEntry (i); item && !item->isSeparator ())
			textWidth = std::max (textWidth, measure->getStringWidth (item->getTitle ()));
	double columnWidth = std::ceil (textWidth + m.leftPad + m.rightPad);
	double screenW = screen->width_in_pixels, screenH = screen->height_in_pixels;

	// Menus taller than the screen continue in further columns.
	double x = m.border, y = m.border, maxY = 0.;
	int columns = 1;
	for (int i = 0; i < count; ++i)
	{
		auto* item = menu->getEntry (i);
		double h = item && item->isSeparator () ? m.separatorHeight : m.itemHeight;
		// E.g. at zoom 1 on a 1080-pixel screen item k ends at 1 + 20k, so a column holds 53
		// items; the y > border test keeps an item taller than the screen in the first slot of its
		// column.
		if (y + h + m.border > screenH && y > m.border)
		{
			x += columnWidth;
			y = m.border;
			++columns;
		}
		level.itemRects.emplace_back (x, y, x + columnWidth, y + h);
		y += h;
		maxY = std::max (maxY, y);
	}
	double w = columnWidth * columns + 2. * m.border;
	double h = maxY + m.border;

	if (parentItemRoot)
	{
		// A sub-menu opens right of its parent's item, shifted up by the border so its first item
		// lines up, and flips to the left when it would pass the screen edge.
		rootPos = CPoint (parentItemRoot->right, parentItemRoot->top - m.border);
		if (rootPos.x + w > screenW)
			rootPos.x = parentItemRoot->left - w;
	}
	rootPos.x = std::clamp (rootPos.x, 0., std::max (0., screenW - w));
	if (rootPos.y + h > screenH)
		rootPos.y = parentItemRoot ? screenH - h : std::max (0., rootPos.y - anchorHeight - h);
	rootPos.y = std::clamp (rootPos.y, 0., std::max (0., screenH - h));
	level.rootRect = CRect (rootPos.x, rootPos.y, rootPos.x + w, rootPos.y + h);

	xcb_connection_t* c = connection;
	level.window = xcb_generate_id (c);
	// Values follow the flags' bit order: background, override-redirect so no window manager
	// frames or places the window, event mask.
	uint32_t values[] = {screen->black_pixel, 1,
	                     XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE |
	                         XCB_EVENT_MASK_POINTER_MOTION | XCB_EVENT_MASK_KEY_PRESS};
	xcb_create_window (c, XCB_COPY_FROM_PARENT, level.window, screen->root, static_cast<int16_t> (rootPos.x),
	                   static_cast<int16_t> (rootPos.y), static_cast<uint16_t> (w), static_cast<uint16_t> (h), 0,
	                   XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
	                   XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
	uint8_t rootDepth = 0;
	xcb_visualtype_t* rootVisual = findVisual (screen, screen->root_visual, rootDepth);
	// The window copies the root's depth and visual, so the surface is made for the root visual.
	level.surface.reset (cairo_xcb_surface_create (c, level.window, rootVisual, static_cast<int> (w), static_cast<int> (h)));
	uint32_t stack[] = {XCB_STACK_MODE_ABOVE};
	xcb_configure_window (c, level.window, XCB_CONFIG_WINDOW_STACK_MODE, stack);
	xcb_map_window (c, level.window);
	levels.push_back (std::move (level));
	draw (levels.back ());
	xcb_flush (c);
}

void MenuStack::closeLevelsAbove (int level)
{
	// Keeps levels 0 to level, so -1 closes them all; each surface is released before its window
	// is destroyed.
	while (levelCount () > level + 1)
	{
		auto& m = levels.back ();
		m.surface.reset ();
		xcb_destroy_window (connection, m.window);
		levels.pop_back ();
	}
	xcb_flush (connection);
}

void MenuStack::closeWindows ()
{
	if (levels.empty ())
		return;
	closeLevelsAbove (-1);
	xcb_ungrab_pointer (connection, XCB_CURRENT_TIME);
	xcb_ungrab_keyboard (connection, XCB_CURRENT_TIME);
	xcb_flush (connection);
}

void MenuStack::draw (Level& level)
{
	auto m = metrics ();
	// The fonts outlive the context, which keeps a reference to the current one.
	CFontDesc font ("Arial", m.fontSize);
	CFontDesc titleFont ("Arial", m.fontSize, kBoldFace);
	Cairo::Context cr (cairo_create (level.surface.get ()));
	CRect bounds (0, 0, level.rootRect.getWidth (), level.rootRect.getHeight ());
	CDrawContext context (cr.get (), bounds, 1.);
	context.setDrawMode (kAntiAliasing | kNonIntegralMode);
	context.fillRectWithColor (bounds, CColor (44, 44, 48));
	context.setFrameColor (CColor (110, 110, 118));
	context.setLineWidth (m.border);
	CRect frameRect (bounds);
	frameRect.inset (m.border / 2., m.border / 2.);
	context.drawRect (frameRect);
	COptionMenu* menu = level.menu;
	bool checkStyle = menu->getStyle () & COptionMenu::kCheckStyle;
	for (int i = 0; i < static_cast<int> (level.itemRects.size ()); ++i)
	{
		auto* item = menu->getEntry (i);
		if (!item)
			continue;
		const CRect& r = level.itemRects[i];
		if (item->isSeparator ())
		{
			context.setFrameColor (CColor (90, 90, 96));
			context.setLineWidth (m.border);
			// The half-pixel offset centres a one-pixel line on a pixel row.
			double y = std::floor (r.top + r.getHeight () / 2.) + 0.5;
			context.drawLine (CPoint (r.left + m.border * 4., y), CPoint (r.right - m.border * 4., y));
			continue;
		}
		bool enabled = selectable (item);
		if (i == level.hovered && enabled)
			context.fillRectWithColor (r, CColor (0, 116, 200));
		CColor textColor = enabled || item->isTitle () ? CColor (235, 235, 235) : CColor (120, 120, 126);
		context.setFont (item->isTitle () ? &titleFont : &font);
		context.setFontColor (textColor);
		CRect textRect (r.left + m.leftPad, r.top, r.right - m.rightPad, r.bottom);
		context.drawString (item->getTitle (), textRect, kLeftText);
		// In check style the current index is marked as if checked.
		if (item->isChecked () || (checkStyle && i == menu->getCurrentIndex (true)))
		{
			double s = m.itemHeight;
			CGraphicsPath check;
			check.beginSubpath (CPoint (r.left + 0.3 * s, r.top + 0.52 * s));
			check.addLine (CPoint (r.left + 0.45 * s, r.top + 0.68 * s));
			check.addLine (CPoint (r.left + 0.75 * s, r.top + 0.3 * s));
			context.setFrameColor (textColor);
			context.setLineWidth (1.8 * zoom);
			context.drawGraphicsPath (&check, CDrawContext::kPathStroked);
		}
		if (item->getSubmenu ())
		{
			double s = m.itemHeight;
			double cx = r.right - 0.55 * s, cy = r.top + s / 2.;
			context.setFillColor (textColor);
			context.drawPolygon ({CPoint (cx - 0.12 * s, cy - 0.2 * s), CPoint (cx + 0.12 * s, cy),
			                      CPoint (cx - 0.12 * s, cy + 0.2 * s)},
			                     kDrawFilled);
		}
	}
	cairo_surface_flush (level.surface.get ());
	xcb_flush (connection);
}

void MenuStack::setHovered (int levelIndex, int item)
{
	auto& level = levels[levelIndex];
	COptionMenu* menu = level.menu;
	// A non-selectable entry counts as no hover.
	int newHover = selectable (menu->getEntry (item)) ? item : -1;
	if (newHover != level.hovered)
	{
		level.hovered = newHover;
		draw (level);
	}
	// The sub-menu of the hovered entry opens next to it; any other sub-menu closes.
	COptionMenu* submenu = newHover >= 0 ? menu->getSubMenu (newHover) : nullptr;
	// The open child stays when the same entry is hovered again or the pointer is over no
	// selectable entry, so crossing a separator or gap on the way to a sub-menu keeps it open.
	bool alreadyOpen = levelIndex + 1 < levelCount () && levels[levelIndex + 1].menu.get () == submenu;
	if (newHover >= 0 && alreadyOpen)
		return;
	if (newHover < 0 && levelIndex + 1 < levelCount ())
		return;
	// Otherwise the children close and the hovered entry's sub-menu opens; an empty sub-menu opens
	// nothing.
	closeLevelsAbove (levelIndex);
	if (submenu && submenu->getNbEntries () > 0)
	{
		CRect itemRoot;
		itemRect (levelIndex, newHover, itemRoot);
		openLevel (submenu, CPoint (), &itemRoot);
	}
}

void MenuStack::onMotion (double rootX, double rootY)
{
	int item = -1;
	int level = levelAt (CPoint (rootX, rootY), item);
	if (level >= 0)
		setHovered (level, item);
}

void MenuStack::onButtonPress (double rootX, double rootY)
{
	int item = -1;
	if (levelAt (CPoint (rootX, rootY), item) >= 0)
	{
		// A press inside only marks the click; a press outside every level cancels the menu.
		pressedInside = true;
		return;
	}
	close ();
}

void MenuStack::onButtonRelease (double rootX, double rootY)
{
	int item = -1;
	int level = levelAt (CPoint (rootX, rootY), item);
	if (level < 0 || item < 0)
		return;
	// A release within 300 ms of opening, with no press on a menu since, ends the click that
	// opened it: a press on a control released 100 ms later over an item chooses nothing, while a
	// longer press-drag-release does choose.
	if (!pressedInside && nowMs () - openTime < kMenuReleaseGraceMs)
		return;
	COptionMenu* menu = levels[level].menu;
	auto* entry = menu->getEntry (item);
	// Entries with sub-menus open on hover and are not chosen.
	if (!selectable (entry) || entry->getSubmenu ())
		return;
	choose (level, item);
}

void MenuStack::onKey (const VstKeyCode& key)
{
	if (levels.empty ())
		return;
	// Keys act on the deepest open level.
	int levelIndex = levelCount () - 1;
	auto& level = levels[levelIndex];
	COptionMenu* menu = level.menu;
	int count = menu->getNbEntries ();
	switch (key.virt)
	{
		case VKEY_ESCAPE:
			close ();
			return;
		case VKEY_UP:
		case VKEY_DOWN:
		{
			int step = key.virt == VKEY_UP ? -1 : 1;
			int i = level.hovered;
			for (int n = 0; n < count; ++n)
			{
				// Steps with wrap-around to the next selectable entry; from no hover, Down gives
				// (-1 + 1 + count) % count = 0, and after count steps with none selectable the
				// hover stays.
				i = (i + step + count) % count;
				if (selectable (menu->getEntry (i)))
				{
					level.hovered = i;
					draw (level);
					break;
				}
			}
			return;
		}
		case VKEY_RIGHT:
			if (level.hovered >= 0 && menu->getSubMenu (level.hovered))
			{
				int hovered = level.hovered;
				// Clearing the hover first makes setHovered see a change, redraw and open the
				// sub-menu.
				level.hovered = -1;
				setHovered (levelIndex, hovered);
			}
			return;
		case VKEY_LEFT:
			// Left closes the deepest sub-menu; on the top level it does nothing.
			if (levelIndex > 0)
				closeLevelsAbove (levelIndex - 1);
			return;
		case VKEY_RETURN:
		case VKEY_ENTER:
		case VKEY_SPACE:
			if (level.hovered >= 0 && !menu->getSubMenu (level.hovered))
				choose (levelIndex, level.hovered);
			return;
		default:
			return;
	}
}

void MenuStack::choose (int level, int item)
{
	// The chosen menu is held here because closeWindows drops the levels that reference it.
	SharedPointer<COptionMenu> menu = levels[level].menu;
	closeWindows ();
	if (auto top = std::move (topMenu))
		top->popupFinished (menu, item);
}

} // namespace X11
} // namespace VSTGUI
