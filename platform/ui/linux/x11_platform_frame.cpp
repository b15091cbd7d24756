/*
 * Gives a CFrame its own X window inside a host window through xcb and cairo.
 * createX11PlatformFrame builds an X11Frame, whose init creates the window with the parent's
 * visual, announces XEmbed and XDND, and registers the connection's socket and a 30 ms timer with
 * the run loop. onEvent drains queued events through handleEvent, which hands them to the frame,
 * to the MenuStack while a menu is open, to the DropReceiver or to the XEmbed handling.
 * flushAllFrames then paints the dirty rectangles of every live frame through its back buffer,
 * while liveFrames and each frame's alive token keep that work off destroyed frames.
 */
#include "../platform_frame.h"

#include "cairo_handles.h"
#include "x11_drag_drop.h"
#include "x11_keyboard.h"
#include "x11_menus.h"
#include "x11_support.h"

#include <cairo-xcb.h>
#include <xcb/xcb.h>
#include <xcb/xcb_aux.h>
#include <xcb/xcb_cursor.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace VSTGUI {

namespace {

using namespace X11;

constexpr uint32_t kDoubleClickMs = 400;
constexpr double kDoubleClickDistance = 4.;
// Above this many dirty rectangles invalidRect merges them all into one.
constexpr size_t kMaxDirtyRects = 16;

// Details 1 to 3 are the usual buttons and 8 and 9 the extra ones; wheel details 4 to 7 are
// handled before this, and any other maps to 0 and is ignored.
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

class X11Frame;
// Every initialised frame; the destructor removes it, so flushAllFrames can tell which frames
// still exist.
std::vector<X11Frame*>& liveFrames ()
{
	static std::vector<X11Frame*> frames;
	return frames;
}

// The frame's window, embedded in the host's through XEmbed: drawing through a back buffer,
// pointer and keyboard events, keyboard focus. Menus, drops and key translation are its parts.
class X11Frame : public IPlatformFrame, public X11::IEventHandler, public X11::ITimerHandler
{
public:
	X11Frame (CFrame* frame, const SharedPointer<X11::IRunLoop>& runLoop) : frame (frame), runLoop (runLoop), drop (frame)
	{
	}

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
		// Without a parent the window goes on the root.
		parent = parentWindow ? parentWindow : screen->root;

		uint8_t depth = screen->root_depth;
		xcb_visualid_t visualId = screen->root_visual;
		Reply<xcb_get_window_attributes_reply_t> attributes (
		    xcb_get_window_attributes_reply (c, xcb_get_window_attributes (c, parent), nullptr));
		if (!attributes)
			return false;
		// The window takes the parent's visual, so the cairo surface and the colormap are made for
		// that visual.
		visualId = attributes->visual;
		visual = findVisual (screen, visualId, depth);
		if (!visual)
			return false;

		// Sizes are rounded and kept at least 1, since an X window can't be 0 pixels wide or high.
		width = std::max (1, static_cast<int> (std::round (frame->getWidth ())));
		height = std::max (1, static_cast<int> (std::round (frame->getHeight ())));
		window = xcb_generate_id (c);
		uint32_t eventMask = XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE |
		                     XCB_EVENT_MASK_POINTER_MOTION | XCB_EVENT_MASK_ENTER_WINDOW |
		                     XCB_EVENT_MASK_LEAVE_WINDOW | XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_KEY_RELEASE |
		                     XCB_EVENT_MASK_FOCUS_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
		uint32_t colormap = xcb_generate_id (c);
		xcb_create_colormap (c, XCB_COLORMAP_ALLOC_NONE, colormap, screen->root, visualId);
		// Values follow the flags' bit order: background and border pixel 0, event mask, colormap.
		uint32_t values[] = {0, 0, eventMask, colormap};
		xcb_create_window (c, depth, window, parent, 0, 0, static_cast<uint16_t> (width),
		                   static_cast<uint16_t> (height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, visualId,
		                   XCB_CW_BACK_PIXEL | XCB_CW_BORDER_PIXEL | XCB_CW_EVENT_MASK | XCB_CW_COLORMAP, values);
		xcb_free_colormap (c, colormap);

		// XEmbed hosts look for this property: protocol version 0, mapped.
		xembedAtom = internAtom (c, "_XEMBED");
		drop.announce (c, window, screen->root);
		xcb_atom_t xembedInfo = internAtom (c, "_XEMBED_INFO");
		uint32_t info[] = {0, 1};
		xcb_change_property (c, XCB_PROP_MODE_REPLACE, window, xembedInfo, xembedInfo, 32, 2, info);

		// Follow the host window's size changes.
		uint32_t parentMask[] = {XCB_EVENT_MASK_STRUCTURE_NOTIFY};
		// The root is never watched, so platformOnParentResized comes only from a real host
		// window.
		if (parent != screen->root)
			xcb_change_window_attributes (c, parent, XCB_CW_EVENT_MASK, parentMask);

		setArrowCursor ();
		xcb_map_window (c, window);

		windowSurface.reset (cairo_xcb_surface_create (c, window, visual, width, height));
		createBackBuffer ();
		keyboard.setup (c);
		menus.attach (c, screen, window);
		xcb_flush (c);

		// Registration comes after every step that can fail, so a failed init leaves no handler or
		// timer registered.
		runLoop->registerEventHandler (xcb_get_file_descriptor (c), this);
		runLoop->registerTimer (kRedrawIntervalMs, this);
		liveFrames ().push_back (this);
		// The whole window is marked dirty so the first flush paints it.
		invalidRect (CRect (0, 0, width, height));
		return true;
	}

	// Clearing alive lets an onEvent running this frame's handlers stop before touching its
	// members; the frame also leaves liveFrames and closes any menu before the run loop forgets
	// it.
	~X11Frame () override
	{
		*alive = false;
		liveFrames ().erase (std::remove (liveFrames ().begin (), liveFrames ().end (), this), liveFrames ().end ());
		menus.close ();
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
		// An unchanged size returns at once; a new size resizes window and surface, replaces the
		// back buffer and repaints all of it, dropping older dirty rects.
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
		// Rectangles are made integral and cut to the window; one overlapping a stored rect grows
		// it, e.g. (0,0,10,10) then (5,5,20,20) leaves one (0,0,20,20), and a 17th separate rect
		// collapses the list into their union.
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
		// The list is taken out first, so any invalidRect made while drawing lands in a fresh list
		// for the next flush.
		auto rects = std::move (dirty);
		dirty.clear ();
		Cairo::Context back (cairo_create (backBuffer.get ()));
		for (const auto& r : rects)
		{
			// Each rect is drawn clipped into the back buffer, then all are copied to the window
			// in one fill with SOURCE, which replaces pixels instead of blending.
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
		// The previous focus is remembered only if it isn't already ours, so a second call keeps
		// the first owner.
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
		// Inside XEmbed the embedder is asked to move focus on; the focus is handed back only if
		// the window still has it.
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
		// The token copy outlives the frame if a handler destroys it; the loop then stops right
		// after that event without touching members.
		auto token = alive;
		xcb_connection_t* c = connection.get ();
		// A broken connection's socket is unregistered and no event is read from it.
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
		// One pass paints every live frame, not just this one.
		flushAllFrames ();
	}

	// Run every 30 ms, it also paints whatever was invalidated since, through flushAllFrames.
	void onTimer () override
	{
		// Events that arrived while we waited for a reply sit in the queue, not on the socket.
		onEvent ();
	}

	bool showMenu (COptionMenu* menu, const CPoint& where, double zoom, double anchorHeight) override
	{
		return menus.show (menu, where, zoom, anchorHeight);
	}

	void closeMenu () override { menus.close (); }

	int getMenuLevelCount () const override { return menus.levelCount (); }

	uint32_t getMenuWindow (int level) const override { return menus.levelWindow (level); }

	bool getMenuItemRect (int level, int index, CRect& rootRect) const override
	{
		return menus.itemRect (level, index, rootRect);
	}

private:
	static constexpr uint64_t kRedrawIntervalMs = 30;
	// XEmbed messages (protocol version 0).
	static constexpr uint32_t kXEmbedEmbeddedNotify = 0;
	static constexpr uint32_t kXEmbedRequestFocus = 3;
	static constexpr uint32_t kXEmbedFocusIn = 4;
	static constexpr uint32_t kXEmbedFocusOut = 5;
	static constexpr uint32_t kXEmbedFocusNext = 6;

	// Data words follow XEmbed: time, message, then detail and data left 0.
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

	void xembedMessage (const xcb_client_message_event_t* e)
	{
		switch (e->data.data32[1])
		{
			case kXEmbedEmbeddedNotify:
				// The embedder's window comes in data word 3; when that is 0 the parent is taken
				// as the embedder.
				embedder = e->data.data32[3] ? e->data.data32[3] : parent;
				break;
			case kXEmbedFocusIn:
				xembedFocused = true;
				break;
			case kXEmbedFocusOut:
				xembedFocused = false;
				// Losing XEmbed focus is reported like a core focus out.
				frame->platformOnFocusLost ();
				break;
			default:
				break;
		}
	}

	void setArrowCursor ()
	{
		xcb_cursor_context_t* context = nullptr;
		if (xcb_cursor_context_new (connection.get (), screen, &context) < 0)
			return;
		// The cursor is set on the window and then freed; the window keeps using it.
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
		// RGB24 has no alpha; the back buffer covers the whole window at its current size and is
		// rebuilt on every resize.
		backBuffer.reset (cairo_image_surface_create (CAIRO_FORMAT_RGB24, width, height));
	}

	void handleEvent (xcb_generic_event_t* event)
	{
		// The high bit marks events sent by another client, such as XDND and XEmbed messages;
		// masking it handles them like server events.
		switch (event->response_type & 0x7F)
		{
			case XCB_EXPOSE:
			{
				auto* e = reinterpret_cast<xcb_expose_event_t*> (event);
				if (e->window == window)
					invalidRect (CRect (e->x, e->y, e->x + e->width, e->y + e->height));
				else
					menus.onExpose (e->window);
				break;
			}
			case XCB_BUTTON_PRESS:
			{
				auto* e = reinterpret_cast<xcb_button_press_event_t*> (event);
				// While a menu is open its grab brings pointer events here, and they go to the
				// menus in root coordinates.
				if (menus.isOpen ())
					menus.onButtonPress (e->root_x, e->root_y);
				else if (e->event == window)
					buttonPress (e);
				break;
			}
			case XCB_BUTTON_RELEASE:
			{
				auto* e = reinterpret_cast<xcb_button_release_event_t*> (event);
				if (menus.isOpen ())
					menus.onButtonRelease (e->root_x, e->root_y);
				else if (e->event == window)
					buttonRelease (e);
				break;
			}
			case XCB_MOTION_NOTIFY:
			{
				auto* e = reinterpret_cast<xcb_motion_notify_event_t*> (event);
				if (menus.isOpen ())
					menus.onMotion (e->root_x, e->root_y);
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
				// Only normal crossings count, so the leave caused by the menu grab doesn't report
				// an exit.
				if (e->event == window && !menus.isOpen () && e->mode == XCB_NOTIFY_MODE_NORMAL)
					frame->platformOnMouseExited (CPoint (e->event_x, e->event_y),
					                              buttonsFromState (e->state) | modifiersFromState (e->state));
				break;
			}
			case XCB_KEY_PRESS:
			{
				auto* e = reinterpret_cast<xcb_key_press_event_t*> (event);
				VstKeyCode key;
				// Keys that don't translate reach neither menus nor frame.
				if (!keyboard.translate (e->detail, e->state, key))
					break;
				if (menus.isOpen ())
					menus.onKey (key);
				else
					frame->platformOnKeyDown (key);
				break;
			}
			case XCB_KEY_RELEASE:
			{
				auto* e = reinterpret_cast<xcb_key_release_event_t*> (event);
				VstKeyCode key;
				if (!menus.isOpen () && keyboard.translate (e->detail, e->state, key))
					frame->platformOnKeyUp (key);
				break;
			}
			case XCB_FOCUS_OUT:
			{
				auto* e = reinterpret_cast<xcb_focus_out_event_t*> (event);
				// Focus moving to a child, pointer-related focus notices and those caused by grabs
				// are not a loss of focus.
				if (e->event == window && e->mode == XCB_NOTIFY_MODE_NORMAL && e->detail != XCB_NOTIFY_DETAIL_INFERIOR &&
				    e->detail != XCB_NOTIFY_DETAIL_POINTER)
					frame->platformOnFocusLost ();
				break;
			}
			case XCB_CLIENT_MESSAGE:
			{
				auto* e = reinterpret_cast<xcb_client_message_event_t*> (event);
				// Other client messages, including XEmbed ones not for our window, go to the drop
				// receiver, which checks them itself.
				if (e->window == window && e->type == xembedAtom && e->format == 32)
					xembedMessage (e);
				else
					drop.onClientMessage (e);
				break;
			}
			case XCB_SELECTION_NOTIFY:
				drop.onSelectionNotify (reinterpret_cast<xcb_selection_notify_event_t*> (event));
				break;
			case XCB_CONFIGURE_NOTIFY:
			{
				auto* e = reinterpret_cast<xcb_configure_notify_event_t*> (event);
				// parentWidth starts at -1 so the first size the parent reports is always passed
				// on; repeats and moves are not.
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
		// Wheel buttons: 4 and 5 are vertical, 6 and 7 horizontal, with 4 and 6 giving +1 and the
		// others -1.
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
		// A second press of the same button within 400 ms and 4 pixels is a double click, but a
		// third is not: presses at 1000, 1300 and 1500 ms give single, double, single.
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
		// Wheel releases produce no event of their own.
		if (e->detail >= 4 && e->detail <= 7)
			return;
		int32_t button = buttonFromDetail (e->detail);
		if (!button)
			return;
		frame->platformOnMouseUp (CPoint (e->event_x, e->event_y), button | modifiersFromState (e->state));
	}

	CFrame* frame;
	SharedPointer<X11::IRunLoop> runLoop;
	// Shared with running onEvent calls, which check it after each event.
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
	int width {0};
	int height {0};
	int parentWidth {-1};
	int parentHeight {-1};
	Cairo::Surface windowSurface;
	Cairo::Surface backBuffer;
	std::vector<CRect> dirty;
	uint32_t lastClickTime {0};
	CPoint lastClickPos {-100, -100};
	int32_t lastClickButton {0};
	bool lastWasDoubleClick {false};
	Keyboard keyboard;
	MenuStack menus;
	DropReceiver drop;
};

} // namespace

std::unique_ptr<IPlatformFrame> createX11PlatformFrame (CFrame* frame, uint32_t parentWindow,
                                                        const SharedPointer<X11::IRunLoop>& runLoop)
{
	// A null frame or run loop, or a failed init, gives no platform frame; the half-built frame is
	// destroyed here.
	if (!frame || !runLoop)
		return nullptr;
	auto platformFrame = std::make_unique<X11Frame> (frame, runLoop);
	if (!platformFrame->init (parentWindow))
		return nullptr;
	return platformFrame;
}

void flushAllFrames ()
{
	// A copy of the list is walked and each frame is checked again before its flush, so one
	// destroyed while an earlier frame painted is skipped.
	auto frames = liveFrames ();
	for (auto* f : frames)
		if (std::find (liveFrames ().begin (), liveFrames ().end (), f) != liveFrames ().end ())
			f->flush ();
}

} // namespace VSTGUI
