/*
 * Small xcb helpers for the Linux window code: owners that release a connection or a
 * library-allocated reply, a visual lookup over a screen's allowed depths, a blocking atom lookup,
 * conversion of an X event state mask into the toolkit's modifier and button flags, and a
 * millisecond clock. The functions are independent and keep no state.
 */
#pragma once

#include "../cgraphics.h"

#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace VSTGUI {
namespace X11 {

struct ConnectionDeleter
{
	void operator() (xcb_connection_t* c) const { xcb_disconnect (c); }
};
struct FreeDeleter
{
	void operator() (void* p) const { std::free (p); }
};
// xcb replies are malloc'ed by the library and freed by the caller.
template <typename T>
using Reply = std::unique_ptr<T, FreeDeleter>;

using Connection = std::unique_ptr<xcb_connection_t, ConnectionDeleter>;

// Walks every allowed depth and each visual inside it. On a match it writes that depth to depth
// and returns the visual; otherwise it returns null and leaves depth as it was.
inline xcb_visualtype_t* findVisual (xcb_screen_t* screen, xcb_visualid_t id, uint8_t& depth)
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

inline xcb_atom_t internAtom (xcb_connection_t* c, const char* name)
{
	// Sends the request and blocks on the reply, a full server round trip. only_if_exists is 0, so
	// the server creates the atom if it does not exist yet. A failed request yields XCB_ATOM_NONE.
	Reply<xcb_intern_atom_reply_t> reply (
	    xcb_intern_atom_reply (c, xcb_intern_atom (c, 0, static_cast<uint16_t> (std::strlen (name)), name), nullptr));
	return reply ? reply->atom : static_cast<xcb_atom_t> (XCB_ATOM_NONE);
}

inline int32_t modifiersFromState (uint16_t state)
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

inline int32_t buttonsFromState (uint16_t state)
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

inline uint32_t nowMs ()
{
	using namespace std::chrono;
	// Uses the steady clock, so the value never runs backwards. The cast to 32 bits wraps after
	// about 49.7 days, so only differences between two readings are meaningful.
	return static_cast<uint32_t> (duration_cast<milliseconds> (steady_clock::now ().time_since_epoch ()).count ());
}

} // namespace X11
} // namespace VSTGUI
