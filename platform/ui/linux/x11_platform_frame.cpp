#include "../coptionmenu.h"
#include "../platform_frame.h"

#include "cairo_handles.h"

#include <cairo-xcb.h>
#include <xcb/xcb.h>
#include <xcb/xcb_aux.h>
#include <xcb/xcb_cursor.h>
#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace VSTGUI {

namespace {

struct ConnectionDeleter
{
	void operator() (xcb_connection_t* c) const { xcb_disconnect (c); }
};
struct XkbContextDeleter
{
	void operator() (xkb_context* c) const { xkb_context_unref (c); }
};
struct XkbKeymapDeleter
{
	void operator() (xkb_keymap* k) const { xkb_keymap_unref (k); }
};
struct XkbStateDeleter
{
	void operator() (xkb_state* s) const { xkb_state_unref (s); }
};
struct FreeDeleter
{
	void operator() (void* p) const { std::free (p); }
};
template <typename T>
using Reply = std::unique_ptr<T, FreeDeleter>;

using Connection = std::unique_ptr<xcb_connection_t, ConnectionDeleter>;

constexpr uint32_t kDoubleClickMs = 400;
constexpr double kDoubleClickDistance = 4.;
// A release this soon after a menu opened belongs to the click that opened it.
constexpr uint32_t kMenuReleaseGraceMs = 300;
constexpr size_t kMaxDirtyRects = 16;

xcb_visualtype_t* findVisual (xcb_screen_t* screen, xcb_visualid_t id, uint8_t& depth)
{
	for (auto d = xcb_screen_allowed_depths_iterator (screen); d.rem; xcb_depth_next (&d))
		for (auto v = xcb_depth_visuals_iterator (d.data); v.rem; xcb_visualtype_next (&v))
			if (v.data->visual_id == id)
			{
				depth = d.data->depth;
				return v.data;
			}
	return nullptr;
}

int32_t modifiersFromState (uint16_t state)
{
	int32_t m = 0;
	if (state & XCB_MOD_MASK_SHIFT)
		m |= kShift;
	if (state & XCB_MOD_MASK_CONTROL)
		m |= kControl;
	if (state & XCB_MOD_MASK_1)
		m |= kAlt;
	if (state & XCB_MOD_MASK_4)
		m |= kApple;
	return m;
}

int32_t buttonsFromState (uint16_t state)
{
	int32_t b = 0;
	if (state & XCB_BUTTON_MASK_1)
		b |= kLButton;
	if (state & XCB_BUTTON_MASK_2)
		b |= kMButton;
	if (state & XCB_BUTTON_MASK_3)
		b |= kRButton;
	return b;
}

int32_t buttonFromDetail (uint8_t detail)
{
	switch (detail)
	{
		case 1: return kLButton;
		case 2: return kMButton;
		case 3: return kRButton;
		case 8: return kButton4;
		case 9: return kButton5;
		default: return 0;
	}
}

uint8_t virtualKeyFromKeysym (xkb_keysym_t sym)
{
	switch (sym)
	{
		case XKB_KEY_BackSpace: return VKEY_BACK;
		case XKB_KEY_Tab:
		case XKB_KEY_ISO_Left_Tab: return VKEY_TAB;
		case XKB_KEY_Return: return VKEY_RETURN;
		case XKB_KEY_KP_Enter: return VKEY_ENTER;
		case XKB_KEY_Escape: return VKEY_ESCAPE;
		case XKB_KEY_space: return VKEY_SPACE;
		case XKB_KEY_End:
		case XKB_KEY_KP_End: return VKEY_END;
		case XKB_KEY_Home:
		case XKB_KEY_KP_Home: return VKEY_HOME;
		case XKB_KEY_Left:
		case XKB_KEY_KP_Left: return VKEY_LEFT;
		case XKB_KEY_Up:
		case XKB_KEY_KP_Up: return VKEY_UP;
		case XKB_KEY_Right:
		case XKB_KEY_KP_Right: return VKEY_RIGHT;
		case XKB_KEY_Down:
		case XKB_KEY_KP_Down: return VKEY_DOWN;
		case XKB_KEY_Page_Up: return VKEY_PAGEUP;
		case XKB_KEY_Page_Down: return VKEY_PAGEDOWN;
		case XKB_KEY_Insert: return VKEY_INSERT;
		case XKB_KEY_Delete:
		case XKB_KEY_KP_Delete: return VKEY_DELETE;
		default: return 0;
	}
}

class X11Frame;
std::vector<X11Frame*>& liveFrames ()
{
	static std::vector<X11Frame*> frames;
	return frames;
}

struct MenuLevel
{
	SharedPointer<COptionMenu> menu;
	xcb_window_t window {0};
	Cairo::Surface surface;
	CRect rootRect;
	std::vector<CRect> itemRects; // menu window pixels
	int hovered {-1};
};

class X11Frame : public IPlatformFrame, public X11::IEventHandler, public X11::ITimerHandler
{
public:
	X11Frame (CFrame* frame, const SharedPointer<X11::IRunLoop>& runLoop) : frame (frame), runLoop (runLoop) {}

	bool init (xcb_window_t parentWindow)
	{
		int screenNumber = 0;
		connection.reset (xcb_connect (nullptr, &screenNumber));
		if (!connection || xcb_connection_has_error (connection.get ()))
			return false;
		xcb_connection_t* c = connection.get ();
		screen = xcb_aux_get_screen (c, screenNumber);
		if (!screen)
			return false;
		parent = parentWindow ? parentWindow : screen->root;

		uint8_t depth = screen->root_depth;
		xcb_visualid_t visualId = screen->root_visual;
		Reply<xcb_get_window_attributes_reply_t> attributes (
		    xcb_get_window_attributes_reply (c, xcb_get_window_attributes (c, parent), nullptr));
		if (!attributes)
			return false;
		visualId = attributes->visual;
		visual = findVisual (screen, visualId, depth);
		if (!visual)
			return false;

		width = std::max (1, static_cast<int> (std::round (frame->getWidth ())));
		height = std::max (1, static_cast<int> (std::round (frame->getHeight ())));
		window = xcb_generate_id (c);
		uint32_t eventMask = XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE |
		                     XCB_EVENT_MASK_POINTER_MOTION | XCB_EVENT_MASK_ENTER_WINDOW |
		                     XCB_EVENT_MASK_LEAVE_WINDOW | XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_KEY_RELEASE |
		                     XCB_EVENT_MASK_FOCUS_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
		uint32_t colormap = xcb_generate_id (c);
		xcb_create_colormap (c, XCB_COLORMAP_ALLOC_NONE, colormap, screen->root, visualId);
		uint32_t values[] = {0, 0, eventMask, colormap};
		xcb_create_window (c, depth, window, parent, 0, 0, static_cast<uint16_t> (width),
		                   static_cast<uint16_t> (height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, visualId,
		                   XCB_CW_BACK_PIXEL | XCB_CW_BORDER_PIXEL | XCB_CW_EVENT_MASK | XCB_CW_COLORMAP, values);
		xcb_free_colormap (c, colormap);

		// XEmbed hosts look for this property: protocol version 0, mapped.
		xembedAtom = internAtom ("_XEMBED");
		for (size_t i = 0; i < dndAtoms.size (); ++i)
			dndAtoms[i] = internAtom (kDndAtomNames[i]);
		// File managers drop on windows that announce this protocol version.
		uint32_t dndVersion[] = {kDndVersion};
		xcb_change_property (c, XCB_PROP_MODE_REPLACE, window, dnd (XdndAware), XCB_ATOM_ATOM, 32, 1, dndVersion);
		xcb_atom_t xembedInfo = internAtom ("_XEMBED_INFO");
		uint32_t info[] = {0, 1};
		xcb_change_property (c, XCB_PROP_MODE_REPLACE, window, xembedInfo, xembedInfo, 32, 2, info);

		// Follow the host window's size changes.
		uint32_t parentMask[] = {XCB_EVENT_MASK_STRUCTURE_NOTIFY};
		if (parent != screen->root)
			xcb_change_window_attributes (c, parent, XCB_CW_EVENT_MASK, parentMask);

		setArrowCursor ();
		xcb_map_window (c, window);

		windowSurface.reset (cairo_xcb_surface_create (c, window, visual, width, height));
		createBackBuffer ();
		setupKeyboard ();
		xcb_flush (c);

		runLoop->registerEventHandler (xcb_get_file_descriptor (c), this);
		runLoop->registerTimer (kRedrawIntervalMs, this);
		liveFrames ().push_back (this);
		invalidRect (CRect (0, 0, width, height));
		return true;
	}

	~X11Frame () override
	{
		*alive = false;
		liveFrames ().erase (std::remove (liveFrames ().begin (), liveFrames ().end (), this), liveFrames ().end ());
		closeMenuWindows ();
		if (auto top = std::move (topMenu))
			top->popupFinished (nullptr, -1);
		if (runLoop)
		{
			runLoop->unregisterTimer (this);
			runLoop->unregisterEventHandler (this);
		}
		// cairo caches per connection; a later connection at the same address must not find
		// this one's data.
		cairo_device_t* device = windowSurface ? cairo_device_reference (cairo_surface_get_device (windowSurface.get ())) : nullptr;
		windowSurface.reset ();
		backBuffer.reset ();
		if (device)
		{
			cairo_device_finish (device);
			cairo_device_destroy (device);
		}
		if (connection)
		{
			if (window)
				xcb_destroy_window (connection.get (), window);
			xcb_flush (connection.get ());
		}
	}

	uint32_t getWindow () const override { return window; }

	bool setSize (int w, int h) override
	{
		if (w <= 0 || h <= 0)
			return false;
		if (w == width && h == height)
			return true;
		width = w;
		height = h;
		uint32_t values[] = {static_cast<uint32_t> (w), static_cast<uint32_t> (h)};
		xcb_configure_window (connection.get (), window, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, values);
		cairo_xcb_surface_set_size (windowSurface.get (), w, h);
		createBackBuffer ();
		dirty.clear ();
		invalidRect (CRect (0, 0, w, h));
		xcb_flush (connection.get ());
		return true;
	}

	void invalidRect (const CRect& rect) override
	{
		CRect r (rect);
		r.makeIntegral ();
		r.bound (CRect (0, 0, width, height));
		if (r.isEmpty ())
			return;
		for (auto& d : dirty)
			if (d.rectOverlap (r))
			{
				d.unite (r);
				return;
			}
		dirty.push_back (r);
		if (dirty.size () > kMaxDirtyRects)
		{
			CRect all;
			for (auto& d : dirty)
				all.unite (d);
			dirty.assign (1, all);
		}
	}

	CRect getDirtyRegion () const override
	{
		CRect all;
		for (auto& d : dirty)
			all.unite (d);
		return all;
	}

	void flush () override
	{
		if (dirty.empty () || !backBuffer)
			return;
		auto rects = std::move (dirty);
		dirty.clear ();
		Cairo::Context back (cairo_create (backBuffer.get ()));
		for (const auto& r : rects)
		{
			cairo_save (back.get ());
			cairo_rectangle (back.get (), r.left, r.top, r.getWidth (), r.getHeight ());
			cairo_clip (back.get ());
			{
				CDrawContext context (back.get (), CRect (0, 0, width, height), 1.);
				frame->platformDrawRect (&context, r);
			}
			cairo_restore (back.get ());
		}
		cairo_surface_flush (backBuffer.get ());
		Cairo::Context front (cairo_create (windowSurface.get ()));
		cairo_set_operator (front.get (), CAIRO_OPERATOR_SOURCE);
		cairo_set_source_surface (front.get (), backBuffer.get (), 0, 0);
		for (const auto& r : rects)
			cairo_rectangle (front.get (), r.left, r.top, r.getWidth (), r.getHeight ());
		cairo_fill (front.get ());
		cairo_surface_flush (windowSurface.get ());
		xcb_flush (connection.get ());
	}

	bool getCurrentMousePosition (CPoint& where) const override
	{
		xcb_connection_t* c = connection.get ();
		Reply<xcb_query_pointer_reply_t> reply (xcb_query_pointer_reply (c, xcb_query_pointer (c, window), nullptr));
		if (!reply)
			return false;
		where = CPoint (reply->win_x, reply->win_y);
		return true;
	}

	CButtonState getCurrentMouseButtons () const override
	{
		xcb_connection_t* c = connection.get ();
		Reply<xcb_query_pointer_reply_t> reply (xcb_query_pointer_reply (c, xcb_query_pointer (c, window), nullptr));
		if (!reply)
			return {};
		return CButtonState (buttonsFromState (reply->mask) | modifiersFromState (reply->mask));
	}

	// Inside an XEmbed embedder the keyboard is the embedder's to give: we ask for it and it
	// forwards keys while we have the focus. A host that does not speak XEmbed gets its focus
	// taken for the time of the entry and handed back afterwards.
	void takeKeyboardFocus () override
	{
		xcb_connection_t* c = connection.get ();
		Reply<xcb_get_input_focus_reply_t> focus (xcb_get_input_focus_reply (c, xcb_get_input_focus (c), nullptr));
		if (focus && focus->focus != window)
			focusBefore = focus->focus;
		if (embedder)
			sendXEmbed (kXEmbedRequestFocus);
		else
			xcb_set_input_focus (c, XCB_INPUT_FOCUS_PARENT, window, XCB_CURRENT_TIME);
		xcb_flush (c);
	}

	void releaseKeyboardFocus () override
	{
		xcb_connection_t* c = connection.get ();
		if (embedder && xembedFocused)
			sendXEmbed (kXEmbedFocusNext);
		Reply<xcb_get_input_focus_reply_t> focus (xcb_get_input_focus_reply (c, xcb_get_input_focus (c), nullptr));
		if (focus && focus->focus == window && focusBefore != XCB_NONE)
			xcb_set_input_focus (c, XCB_INPUT_FOCUS_PARENT, focusBefore, XCB_CURRENT_TIME);
		focusBefore = XCB_NONE;
		xcb_flush (c);
	}

	X11::IRunLoop* getRunLoop () const override { return runLoop.get (); }

	void onEvent () override
	{
		auto token = alive;
		xcb_connection_t* c = connection.get ();
		if (xcb_connection_has_error (c))
		{
			runLoop->unregisterEventHandler (this);
			return;
		}
		while (auto* event = xcb_poll_for_event (c))
		{
			handleEvent (event);
			std::free (event);
			if (!*token)
				return;
		}
		flushAllFrames ();
	}

	void onTimer () override
	{
		// Events that arrived while we waited for a reply sit in the queue, not on the socket.
		onEvent ();
	}

	bool showMenu (COptionMenu* menu, const CPoint& where, double zoom, double anchorHeight) override
	{
		closeMenuWindows ();
		if (auto old = std::move (topMenu))
			old->popupFinished (nullptr, -1);
		menuZoom = zoom;
		xcb_connection_t* c = connection.get ();
		Reply<xcb_translate_coordinates_reply_t> reply (xcb_translate_coordinates_reply (
		    c, xcb_translate_coordinates (c, window, screen->root, static_cast<int16_t> (where.x), static_cast<int16_t> (where.y)),
		    nullptr));
		if (!reply)
			return false;
		topMenu = menu;
		menuOpenTime = now ();
		pressedInsideMenu = false;
		openMenuLevel (menu, CPoint (reply->dst_x, reply->dst_y), nullptr, anchorHeight);
		uint32_t pointerMask = XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE | XCB_EVENT_MASK_POINTER_MOTION;
		xcb_window_t grabWindow = menus.front ().window;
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

	void closeMenu () override
	{
		closeMenuWindows ();
		if (auto top = std::move (topMenu))
			top->popupFinished (nullptr, -1);
	}

	int getMenuLevelCount () const override { return static_cast<int> (menus.size ()); }

	uint32_t getMenuWindow (int level) const override
	{
		return level >= 0 && level < getMenuLevelCount () ? menus[level].window : 0;
	}

	bool getMenuItemRect (int level, int index, CRect& rootRect) const override
	{
		if (level < 0 || level >= getMenuLevelCount ())
			return false;
		const auto& m = menus[level];
		if (index < 0 || index >= static_cast<int> (m.itemRects.size ()))
			return false;
		rootRect = m.itemRects[index];
		rootRect.offset (m.rootRect.left, m.rootRect.top);
		return true;
	}

private:
	static constexpr uint64_t kRedrawIntervalMs = 30;
	// XEmbed messages (protocol version 0).
	static constexpr uint32_t kXEmbedEmbeddedNotify = 0;
	static constexpr uint32_t kXEmbedRequestFocus = 3;
	static constexpr uint32_t kXEmbedFocusIn = 4;
	static constexpr uint32_t kXEmbedFocusOut = 5;
	static constexpr uint32_t kXEmbedFocusNext = 6;

	void sendXEmbed (uint32_t message)
	{
		xcb_client_message_event_t event {};
		event.response_type = XCB_CLIENT_MESSAGE;
		event.format = 32;
		event.window = embedder;
		event.type = xembedAtom;
		event.data.data32[0] = XCB_CURRENT_TIME;
		event.data.data32[1] = message;
		xcb_send_event (connection.get (), 0, embedder, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*> (&event));
	}

	// Drag and drop from other programs (XDND, version 5): files offered as text/uri-list
	// reach the frame's drop targets as file paths. The list is fetched as soon as the drag
	// first moves over the window, so the target can accept or refuse while it is dragged,
	// and the source shows that in its cursor.
	enum DndAtom
	{
		XdndAware,
		XdndEnter,
		XdndPosition,
		XdndStatus,
		XdndLeave,
		XdndDrop,
		XdndFinished,
		XdndSelection,
		XdndTypeList,
		XdndActionCopy,
		XdndActionMove,
		UriList,
		kDndAtomCount
	};
	static constexpr const char* kDndAtomNames[kDndAtomCount] = {
	    "XdndAware", "XdndEnter", "XdndPosition", "XdndStatus", "XdndLeave", "XdndDrop",
	    "XdndFinished", "XdndSelection", "XdndTypeList", "XdndActionCopy", "XdndActionMove", "text/uri-list"};
	static constexpr uint32_t kDndVersion = 5;

	class FilePackage : public IDataPackage
	{
	public:
		std::vector<std::string> paths;
		uint32_t getCount () const override { return static_cast<uint32_t> (paths.size ()); }
		uint32_t getDataSize (uint32_t index) const override
		{
			return index < paths.size () ? static_cast<uint32_t> (paths[index].size ()) : 0;
		}
		Type getDataType (uint32_t index) const override { return index < paths.size () ? kFilePath : kError; }
		uint32_t getData (uint32_t index, const void*& buffer, Type& type) const override
		{
			if (index >= paths.size ())
			{
				type = kError;
				return 0;
			}
			buffer = paths[index].data ();
			type = kFilePath;
			return static_cast<uint32_t> (paths[index].size ());
		}
	};

	xcb_atom_t dnd (DndAtom a) const { return dndAtoms[a]; }

	static int hexValue (char c)
	{
		return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
	}

	// Local files of a text/uri-list ("file:///path" or "file://localhost/path", escapes
	// decoded); comments, other schemes and other hosts are left out.
	static std::vector<std::string> localFiles (const std::string& list)
	{
		std::vector<std::string> files;
		size_t start = 0;
		while (start < list.size ())
		{
			size_t end = list.find ('\n', start);
			if (end == std::string::npos)
				end = list.size ();
			std::string uri = list.substr (start, end - start);
			start = end + 1;
			while (!uri.empty () && (uri.back () == '\r' || uri.back () == '\0'))
				uri.pop_back ();
			if (uri.empty () || uri[0] == '#' || uri.compare (0, 7, "file://") != 0)
				continue;
			std::string rest = uri.substr (7);
			if (rest.compare (0, 9, "localhost") == 0)
				rest.erase (0, 9);
			if (rest.empty () || rest[0] != '/')
				continue;
			std::string path;
			for (size_t i = 0; i < rest.size (); ++i)
			{
				if (rest[i] == '%' && i + 2 < rest.size () && hexValue (rest[i + 1]) >= 0 && hexValue (rest[i + 2]) >= 0)
				{
					path.push_back (static_cast<char> (hexValue (rest[i + 1]) * 16 + hexValue (rest[i + 2])));
					i += 2;
				}
				else
					path.push_back (rest[i]);
			}
			if (path.find ('\0') == std::string::npos)
				files.push_back (path);
		}
		return files;
	}

	void sendDnd (DndAtom type, uint32_t d1, uint32_t d2 = 0, uint32_t d3 = 0, uint32_t d4 = 0)
	{
		xcb_client_message_event_t event {};
		event.response_type = XCB_CLIENT_MESSAGE;
		event.format = 32;
		event.window = dndSource;
		event.type = dnd (type);
		event.data.data32[0] = window;
		event.data.data32[1] = d1;
		event.data.data32[2] = d2;
		event.data.data32[3] = d3;
		event.data.data32[4] = d4;
		xcb_send_event (connection.get (), 0, dndSource, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*> (&event));
		xcb_flush (connection.get ());
	}

	DragEventData dragData ()
	{
		DragEventData data;
		data.drag = dndPackage.get ();
		data.pos = dndPosition;
		return data;
	}

	// Tells the source whether the drop would be taken; it shows that in its cursor. Until
	// the list has arrived the answer is "no", with a request to keep reporting positions.
	void answerPosition ()
	{
		DragOperation op = DragOperation::None;
		if (dndPackage)
		{
			op = dndEntered ? frame->platformOnDragMove (dragData ()) : frame->platformOnDragEnter (dragData ());
			dndEntered = true;
		}
		dndOperation = op;
		const xcb_atom_t action = op == DragOperation::Copy ? dnd (XdndActionCopy)
		                          : op == DragOperation::Move ? dnd (XdndActionMove)
		                                                      : static_cast<xcb_atom_t> (XCB_ATOM_NONE);
		sendDnd (XdndStatus, (op != DragOperation::None ? 1u : 0u) | 2u, 0, 0, action);
	}

	void endDrag ()
	{
		if (dndEntered)
			frame->platformOnDragLeave (dragData ());
		dndSource = XCB_NONE;
		dndPackage = nullptr;
		dndEntered = false;
		dndRequested = false;
		dndDropPending = false;
		dndPositionPending = false;
		dndOperation = DragOperation::None;
	}

	void finishDrop ()
	{
		bool accepted = false;
		if (dndPackage && dndOperation != DragOperation::None)
		{
			accepted = frame->platformOnDrop (dragData ());
			dndEntered = false;
		}
		const xcb_atom_t action = accepted ? dnd (XdndActionCopy) : static_cast<xcb_atom_t> (XCB_ATOM_NONE);
		sendDnd (XdndFinished, accepted ? 1u : 0u, action);
		endDrag ();
	}

	void dndMessage (const xcb_client_message_event_t* e)
	{
		const uint32_t* d = e->data.data32;
		if (e->type == dnd (XdndEnter))
		{
			if (dndSource != XCB_NONE)
				endDrag ();
			dndSource = d[0];
			dndOffersFiles = false;
			if (d[1] & 1)
			{
				xcb_connection_t* c = connection.get ();
				Reply<xcb_get_property_reply_t> types (xcb_get_property_reply (
				    c, xcb_get_property (c, 0, dndSource, dnd (XdndTypeList), XCB_ATOM_ATOM, 0, 256), nullptr));
				if (types && types->format == 32)
				{
					auto* list = static_cast<xcb_atom_t*> (xcb_get_property_value (types.get ()));
					const int n = xcb_get_property_value_length (types.get ()) / 4;
					for (int i = 0; i < n; ++i)
						dndOffersFiles |= list[i] == dnd (UriList);
				}
			}
			else
				for (int i = 2; i < 5; ++i)
					dndOffersFiles |= d[i] == dnd (UriList);
			return;
		}
		if (dndSource == XCB_NONE || d[0] != dndSource)
			return;
		if (e->type == dnd (XdndPosition))
		{
			xcb_connection_t* c = connection.get ();
			const auto rootX = static_cast<int16_t> (d[2] >> 16), rootY = static_cast<int16_t> (d[2] & 0xFFFF);
			Reply<xcb_translate_coordinates_reply_t> local (
			    xcb_translate_coordinates_reply (c, xcb_translate_coordinates (c, screen->root, window, rootX, rootY), nullptr));
			if (local)
				dndPosition = CPoint (local->dst_x, local->dst_y);
			if (dndOffersFiles && !dndRequested)
			{
				xcb_convert_selection (c, window, dnd (XdndSelection), dnd (UriList), dnd (XdndSelection), d[3]);
				dndRequested = true;
			}
			if (dndRequested && !dndPackage)
				dndPositionPending = true;
			answerPosition ();
		}
		else if (e->type == dnd (XdndLeave))
			endDrag ();
		else if (e->type == dnd (XdndDrop))
		{
			if (dndRequested && !dndPackage)
				dndDropPending = true;
			else
				finishDrop ();
		}
	}

	void dndDataArrived (const xcb_selection_notify_event_t* e)
	{
		if (dndSource == XCB_NONE || !dndRequested || dndPackage)
			return;
		auto package = makeOwned<FilePackage> ();
		if (e->property != XCB_ATOM_NONE)
		{
			xcb_connection_t* c = connection.get ();
			Reply<xcb_get_property_reply_t> p (xcb_get_property_reply (
			    c, xcb_get_property (c, 1, window, e->property, XCB_GET_PROPERTY_TYPE_ANY, 0, kMaxUriListBytes / 4), nullptr));
			if (p && p->format == 8)
				package->paths = localFiles (std::string (static_cast<const char*> (xcb_get_property_value (p.get ())),
				                                          static_cast<size_t> (xcb_get_property_value_length (p.get ()))));
		}
		dndPackage = package;
		if (dndDropPending)
		{
			if (dndPositionPending)
				answerPosition ();
			finishDrop ();
		}
		else if (dndPositionPending)
		{
			dndPositionPending = false;
			answerPosition ();
		}
	}

	void xembedMessage (const xcb_client_message_event_t* e)
	{
		switch (e->data.data32[1])
		{
			case kXEmbedEmbeddedNotify:
				embedder = e->data.data32[3] ? e->data.data32[3] : parent;
				break;
			case kXEmbedFocusIn:
				xembedFocused = true;
				break;
			case kXEmbedFocusOut:
				xembedFocused = false;
				frame->platformOnFocusLost ();
				break;
			default:
				break;
		}
	}

	static uint32_t now ()
	{
		using namespace std::chrono;
		return static_cast<uint32_t> (duration_cast<milliseconds> (steady_clock::now ().time_since_epoch ()).count ());
	}

	xcb_atom_t internAtom (const char* name)
	{
		xcb_connection_t* c = connection.get ();
		Reply<xcb_intern_atom_reply_t> reply (
		    xcb_intern_atom_reply (c, xcb_intern_atom (c, 0, static_cast<uint16_t> (std::strlen (name)), name), nullptr));
		return reply ? reply->atom : static_cast<xcb_atom_t> (XCB_ATOM_NONE);
	}

	void setArrowCursor ()
	{
		xcb_cursor_context_t* context = nullptr;
		if (xcb_cursor_context_new (connection.get (), screen, &context) < 0)
			return;
		xcb_cursor_t cursor = xcb_cursor_load_cursor (context, "left_ptr");
		if (cursor != XCB_CURSOR_NONE)
		{
			uint32_t value[] = {cursor};
			xcb_change_window_attributes (connection.get (), window, XCB_CW_CURSOR, value);
			xcb_free_cursor (connection.get (), cursor);
		}
		xcb_cursor_context_free (context);
	}

	void createBackBuffer ()
	{
		backBuffer.reset (cairo_image_surface_create (CAIRO_FORMAT_RGB24, width, height));
	}

	void setupKeyboard ()
	{
		xcb_connection_t* c = connection.get ();
		if (!xkb_x11_setup_xkb_extension (c, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
		                                  XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, nullptr, nullptr))
			return;
		xkbContext.reset (xkb_context_new (XKB_CONTEXT_NO_FLAGS));
		if (!xkbContext)
			return;
		int32_t device = xkb_x11_get_core_keyboard_device_id (c);
		if (device < 0)
			return;
		xkbKeymap.reset (xkb_x11_keymap_new_from_device (xkbContext.get (), c, device, XKB_KEYMAP_COMPILE_NO_FLAGS));
		if (xkbKeymap)
			xkbState.reset (xkb_x11_state_new_from_device (xkbKeymap.get (), c, device));
	}

	// Key events carry the modifier and group state; feeding it to xkb keeps the state right
	// without listening to XKB state events.
	bool translateKey (xcb_keycode_t keycode, uint16_t state, VstKeyCode& key)
	{
		key = {};
		if (state & XCB_MOD_MASK_SHIFT)
			key.modifier |= MODIFIER_SHIFT;
		if (state & XCB_MOD_MASK_CONTROL)
			key.modifier |= MODIFIER_CONTROL;
		if (state & XCB_MOD_MASK_1)
			key.modifier |= MODIFIER_ALTERNATE;
		if (state & XCB_MOD_MASK_4)
			key.modifier |= MODIFIER_COMMAND;
		if (!xkbState)
			return false;
		xkb_state_update_mask (xkbState.get (), state & 0xFF, 0, 0, 0, 0, (state >> 13) & 3);
		xkb_keysym_t sym = xkb_state_key_get_one_sym (xkbState.get (), keycode);
		key.virt = virtualKeyFromKeysym (sym);
		if (key.virt == 0)
			key.character = static_cast<int32_t> (xkb_state_key_get_utf32 (xkbState.get (), keycode));
		return key.virt != 0 || key.character != 0;
	}

	void handleEvent (xcb_generic_event_t* event)
	{
		switch (event->response_type & 0x7F)
		{
			case XCB_EXPOSE:
			{
				auto* e = reinterpret_cast<xcb_expose_event_t*> (event);
				if (e->window == window)
					invalidRect (CRect (e->x, e->y, e->x + e->width, e->y + e->height));
				else if (auto* level = menuLevelFor (e->window))
					drawMenu (*level);
				break;
			}
			case XCB_BUTTON_PRESS:
			{
				auto* e = reinterpret_cast<xcb_button_press_event_t*> (event);
				if (!menus.empty ())
					menuButtonPress (e->root_x, e->root_y);
				else if (e->event == window)
					buttonPress (e);
				break;
			}
			case XCB_BUTTON_RELEASE:
			{
				auto* e = reinterpret_cast<xcb_button_release_event_t*> (event);
				if (!menus.empty ())
					menuButtonRelease (e->root_x, e->root_y);
				else if (e->event == window)
					buttonRelease (e);
				break;
			}
			case XCB_MOTION_NOTIFY:
			{
				auto* e = reinterpret_cast<xcb_motion_notify_event_t*> (event);
				if (!menus.empty ())
					menuMotion (e->root_x, e->root_y);
				else if (e->event == window)
				{
					int32_t buttons = buttonsFromState (e->state) | modifiersFromState (e->state);
					frame->platformOnMouseMoved (CPoint (e->event_x, e->event_y), buttons);
				}
				break;
			}
			case XCB_LEAVE_NOTIFY:
			{
				auto* e = reinterpret_cast<xcb_leave_notify_event_t*> (event);
				if (e->event == window && menus.empty () && e->mode == XCB_NOTIFY_MODE_NORMAL)
					frame->platformOnMouseExited (CPoint (e->event_x, e->event_y),
					                              buttonsFromState (e->state) | modifiersFromState (e->state));
				break;
			}
			case XCB_KEY_PRESS:
			{
				auto* e = reinterpret_cast<xcb_key_press_event_t*> (event);
				VstKeyCode key;
				if (!translateKey (e->detail, e->state, key))
					break;
				if (!menus.empty ())
					menuKey (key);
				else
					frame->platformOnKeyDown (key);
				break;
			}
			case XCB_KEY_RELEASE:
			{
				auto* e = reinterpret_cast<xcb_key_release_event_t*> (event);
				VstKeyCode key;
				if (menus.empty () && translateKey (e->detail, e->state, key))
					frame->platformOnKeyUp (key);
				break;
			}
			case XCB_FOCUS_OUT:
			{
				auto* e = reinterpret_cast<xcb_focus_out_event_t*> (event);
				if (e->event == window && e->mode == XCB_NOTIFY_MODE_NORMAL && e->detail != XCB_NOTIFY_DETAIL_INFERIOR &&
				    e->detail != XCB_NOTIFY_DETAIL_POINTER)
					frame->platformOnFocusLost ();
				break;
			}
			case XCB_CLIENT_MESSAGE:
			{
				auto* e = reinterpret_cast<xcb_client_message_event_t*> (event);
				if (e->window == window && e->type == xembedAtom && e->format == 32)
					xembedMessage (e);
				else if (e->window == window && e->format == 32)
					dndMessage (e);
				break;
			}
			case XCB_SELECTION_NOTIFY:
			{
				auto* e = reinterpret_cast<xcb_selection_notify_event_t*> (event);
				if (e->requestor == window && e->selection == dnd (XdndSelection))
					dndDataArrived (e);
				break;
			}
			case XCB_CONFIGURE_NOTIFY:
			{
				auto* e = reinterpret_cast<xcb_configure_notify_event_t*> (event);
				if (e->window == parent && parent != screen->root &&
				    (e->width != parentWidth || e->height != parentHeight))
				{
					parentWidth = e->width;
					parentHeight = e->height;
					frame->platformOnParentResized (e->width, e->height);
				}
				break;
			}
			default:
				break;
		}
	}

	void buttonPress (xcb_button_press_event_t* e)
	{
		CPoint where (e->event_x, e->event_y);
		int32_t modifiers = modifiersFromState (e->state);
		if (e->detail >= 4 && e->detail <= 7)
		{
			CMouseWheelAxis axis = e->detail <= 5 ? kMouseWheelAxisY : kMouseWheelAxisX;
			float distance = (e->detail == 4 || e->detail == 6) ? 1.f : -1.f;
			frame->platformOnMouseWheel (where, axis, distance, buttonsFromState (e->state) | modifiers);
			return;
		}
		int32_t button = buttonFromDetail (e->detail);
		if (!button)
			return;
		int32_t state = button | modifiers;
		bool sameSpot = std::abs (where.x - lastClickPos.x) <= kDoubleClickDistance &&
		                std::abs (where.y - lastClickPos.y) <= kDoubleClickDistance;
		if (button == lastClickButton && sameSpot && e->time - lastClickTime <= kDoubleClickMs && !lastWasDoubleClick)
		{
			state |= kDoubleClick;
			lastWasDoubleClick = true;
		}
		else
			lastWasDoubleClick = false;
		lastClickTime = e->time;
		lastClickPos = where;
		lastClickButton = button;
		frame->platformOnMouseDown (where, state);
	}

	void buttonRelease (xcb_button_release_event_t* e)
	{
		if (e->detail >= 4 && e->detail <= 7)
			return;
		int32_t button = buttonFromDetail (e->detail);
		if (!button)
			return;
		frame->platformOnMouseUp (CPoint (e->event_x, e->event_y), button | modifiersFromState (e->state));
	}

	MenuLevel* menuLevelFor (xcb_window_t w)
	{
		for (auto& m : menus)
			if (m.window == w)
				return &m;
		return nullptr;
	}

	int menuLevelAt (CPoint rootPoint, int& item) const
	{
		for (int level = getMenuLevelCount () - 1; level >= 0; --level)
		{
			const auto& m = menus[level];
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

	static bool selectable (CMenuItem* item)
	{
		return item && !item->isSeparator () && !item->isTitle () && item->isEnabled ();
	}

	struct MenuMetrics
	{
		double itemHeight, separatorHeight, leftPad, rightPad, fontSize, border;
	};

	MenuMetrics metrics () const
	{
		double z = menuZoom;
		return {std::round (20. * z), std::round (9. * z), std::round (24. * z), std::round (26. * z),
		        std::round (12. * z), std::max (1., std::round (z))};
	}

	void openMenuLevel (COptionMenu* menu, CPoint rootPos, const CRect* parentItemRoot, double anchorHeight = 0.)
	{
		MenuLevel level;
		level.menu = menu;
		auto m = metrics ();
		CFontDesc font ("Arial", m.fontSize);
		auto measure = COffscreenContext::create (CPoint (1, 1));
		measure->setFont (&font);
		double textWidth = 60. * menuZoom;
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
			rootPos = CPoint (parentItemRoot->right, parentItemRoot->top - m.border);
			if (rootPos.x + w > screenW)
				rootPos.x = parentItemRoot->left - w;
		}
		rootPos.x = std::clamp (rootPos.x, 0., std::max (0., screenW - w));
		if (rootPos.y + h > screenH)
			rootPos.y = parentItemRoot ? screenH - h : std::max (0., rootPos.y - anchorHeight - h);
		rootPos.y = std::clamp (rootPos.y, 0., std::max (0., screenH - h));
		level.rootRect = CRect (rootPos.x, rootPos.y, rootPos.x + w, rootPos.y + h);

		xcb_connection_t* c = connection.get ();
		level.window = xcb_generate_id (c);
		uint32_t values[] = {screen->black_pixel, 1,
		                     XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE |
		                         XCB_EVENT_MASK_POINTER_MOTION | XCB_EVENT_MASK_KEY_PRESS};
		xcb_create_window (c, XCB_COPY_FROM_PARENT, level.window, screen->root, static_cast<int16_t> (rootPos.x),
		                   static_cast<int16_t> (rootPos.y), static_cast<uint16_t> (w), static_cast<uint16_t> (h), 0,
		                   XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
		                   XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
		uint8_t rootDepth = 0;
		xcb_visualtype_t* rootVisual = findVisual (screen, screen->root_visual, rootDepth);
		level.surface.reset (cairo_xcb_surface_create (c, level.window, rootVisual, static_cast<int> (w), static_cast<int> (h)));
		uint32_t stack[] = {XCB_STACK_MODE_ABOVE};
		xcb_configure_window (c, level.window, XCB_CONFIG_WINDOW_STACK_MODE, stack);
		xcb_map_window (c, level.window);
		menus.push_back (std::move (level));
		drawMenu (menus.back ());
		xcb_flush (c);
	}

	void closeMenuLevelsAbove (int level)
	{
		while (getMenuLevelCount () > level + 1)
		{
			auto& m = menus.back ();
			m.surface.reset ();
			xcb_destroy_window (connection.get (), m.window);
			menus.pop_back ();
		}
		xcb_flush (connection.get ());
	}

	void closeMenuWindows ()
	{
		if (menus.empty ())
			return;
		closeMenuLevelsAbove (-1);
		xcb_ungrab_pointer (connection.get (), XCB_CURRENT_TIME);
		xcb_ungrab_keyboard (connection.get (), XCB_CURRENT_TIME);
		xcb_flush (connection.get ());
	}

	void drawMenu (MenuLevel& level)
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
			if (item->isChecked () || (checkStyle && i == menu->getCurrentIndex (true)))
			{
				double s = m.itemHeight;
				CGraphicsPath check;
				check.beginSubpath (CPoint (r.left + 0.3 * s, r.top + 0.52 * s));
				check.addLine (CPoint (r.left + 0.45 * s, r.top + 0.68 * s));
				check.addLine (CPoint (r.left + 0.75 * s, r.top + 0.3 * s));
				context.setFrameColor (textColor);
				context.setLineWidth (1.8 * menuZoom);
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
		xcb_flush (connection.get ());
	}

	void setHovered (int levelIndex, int item)
	{
		auto& level = menus[levelIndex];
		COptionMenu* menu = level.menu;
		int newHover = selectable (menu->getEntry (item)) ? item : -1;
		if (newHover != level.hovered)
		{
			level.hovered = newHover;
			drawMenu (level);
		}
		// The sub-menu of the hovered entry opens next to it; any other sub-menu closes.
		COptionMenu* submenu = newHover >= 0 ? menu->getSubMenu (newHover) : nullptr;
		bool alreadyOpen = levelIndex + 1 < getMenuLevelCount () && menus[levelIndex + 1].menu.get () == submenu;
		if (newHover >= 0 && alreadyOpen)
			return;
		if (newHover < 0 && levelIndex + 1 < getMenuLevelCount ())
			return;
		closeMenuLevelsAbove (levelIndex);
		if (submenu && submenu->getNbEntries () > 0)
		{
			CRect itemRoot;
			getMenuItemRect (levelIndex, newHover, itemRoot);
			openMenuLevel (submenu, CPoint (), &itemRoot);
		}
	}

	void menuMotion (double rootX, double rootY)
	{
		int item = -1;
		int level = menuLevelAt (CPoint (rootX, rootY), item);
		if (level >= 0)
			setHovered (level, item);
	}

	void menuButtonPress (double rootX, double rootY)
	{
		int item = -1;
		if (menuLevelAt (CPoint (rootX, rootY), item) >= 0)
		{
			pressedInsideMenu = true;
			return;
		}
		dismissMenu ();
	}

	void menuButtonRelease (double rootX, double rootY)
	{
		int item = -1;
		int level = menuLevelAt (CPoint (rootX, rootY), item);
		if (level < 0 || item < 0)
			return;
		if (!pressedInsideMenu && now () - menuOpenTime < kMenuReleaseGraceMs)
			return;
		COptionMenu* menu = menus[level].menu;
		auto* entry = menu->getEntry (item);
		if (!selectable (entry) || entry->getSubmenu ())
			return;
		chooseMenuItem (level, item);
	}

	void menuKey (const VstKeyCode& key)
	{
		if (menus.empty ())
			return;
		int levelIndex = getMenuLevelCount () - 1;
		auto& level = menus[levelIndex];
		COptionMenu* menu = level.menu;
		int count = menu->getNbEntries ();
		switch (key.virt)
		{
			case VKEY_ESCAPE:
				dismissMenu ();
				return;
			case VKEY_UP:
			case VKEY_DOWN:
			{
				int step = key.virt == VKEY_UP ? -1 : 1;
				int i = level.hovered;
				for (int n = 0; n < count; ++n)
				{
					i = (i + step + count) % count;
					if (selectable (menu->getEntry (i)))
					{
						level.hovered = i;
						drawMenu (level);
						break;
					}
				}
				return;
			}
			case VKEY_RIGHT:
				if (level.hovered >= 0 && menu->getSubMenu (level.hovered))
				{
					int hovered = level.hovered;
					level.hovered = -1;
					setHovered (levelIndex, hovered);
				}
				return;
			case VKEY_LEFT:
				if (levelIndex > 0)
					closeMenuLevelsAbove (levelIndex - 1);
				return;
			case VKEY_RETURN:
			case VKEY_ENTER:
			case VKEY_SPACE:
				if (level.hovered >= 0 && !menu->getSubMenu (level.hovered))
					chooseMenuItem (levelIndex, level.hovered);
				return;
			default:
				return;
		}
	}

	void chooseMenuItem (int level, int item)
	{
		SharedPointer<COptionMenu> menu = menus[level].menu;
		closeMenuWindows ();
		if (auto top = std::move (topMenu))
			top->popupFinished (menu, item);
	}

	void dismissMenu ()
	{
		closeMenuWindows ();
		if (auto top = std::move (topMenu))
			top->popupFinished (nullptr, -1);
	}

	CFrame* frame;
	SharedPointer<X11::IRunLoop> runLoop;
	std::shared_ptr<bool> alive {std::make_shared<bool> (true)};
	Connection connection;
	xcb_screen_t* screen {nullptr};
	xcb_visualtype_t* visual {nullptr};
	xcb_window_t parent {0};
	xcb_window_t window {0};
	xcb_atom_t xembedAtom {XCB_ATOM_NONE};
	xcb_window_t embedder {XCB_NONE}; // set once an XEmbed embedder introduced itself
	bool xembedFocused {false};
	xcb_window_t focusBefore {XCB_NONE}; // whose keyboard focus a text entry took
	static constexpr uint32_t kMaxUriListBytes = 1u << 20;
	std::array<xcb_atom_t, kDndAtomCount> dndAtoms {};
	xcb_window_t dndSource {XCB_NONE}; // the program dragging over the window, if any
	bool dndOffersFiles {false};
	bool dndRequested {false};
	bool dndEntered {false};
	bool dndPositionPending {false};
	bool dndDropPending {false};
	SharedPointer<FilePackage> dndPackage;
	CPoint dndPosition;
	DragOperation dndOperation {DragOperation::None};
	int width {0};
	int height {0};
	int parentWidth {-1};
	int parentHeight {-1};
	Cairo::Surface windowSurface;
	Cairo::Surface backBuffer;
	std::vector<CRect> dirty;
	std::unique_ptr<xkb_context, XkbContextDeleter> xkbContext;
	std::unique_ptr<xkb_keymap, XkbKeymapDeleter> xkbKeymap;
	std::unique_ptr<xkb_state, XkbStateDeleter> xkbState;
	uint32_t lastClickTime {0};
	CPoint lastClickPos {-100, -100};
	int32_t lastClickButton {0};
	bool lastWasDoubleClick {false};
	std::vector<MenuLevel> menus;
	SharedPointer<COptionMenu> topMenu;
	double menuZoom {1.};
	uint32_t menuOpenTime {0};
	bool pressedInsideMenu {false};
};

} // namespace

std::unique_ptr<IPlatformFrame> createX11PlatformFrame (CFrame* frame, uint32_t parentWindow,
                                                        const SharedPointer<X11::IRunLoop>& runLoop)
{
	if (!frame || !runLoop)
		return nullptr;
	auto platformFrame = std::make_unique<X11Frame> (frame, runLoop);
	if (!platformFrame->init (parentWindow))
		return nullptr;
	return platformFrame;
}

void flushAllFrames ()
{
	auto frames = liveFrames ();
	for (auto* f : frames)
		if (std::find (liveFrames ().begin (), liveFrames ().end (), f) != liveFrames ().end ())
			f->flush ();
}

} // namespace VSTGUI
