#pragma once

#include "../cgraphics.h"

#include <xcb/xcb.h>
#include <xkbcommon/xkbcommon.h>

#include <memory>

namespace VSTGUI {
namespace X11 {

// Turns key events into the toolkit's key codes with the server's current keymap.
class Keyboard
{
public:
	// Reads the core keyboard's keymap; without the XKB extension no key translates.
	void setup (xcb_connection_t* connection);

	// Key events carry the modifier and group state; feeding it to xkb keeps the state right
	// without listening to XKB state events. False for keys that mean nothing to the views.
	bool translate (xcb_keycode_t keycode, uint16_t state, VstKeyCode& key);

private:
	struct ContextDeleter
	{
		void operator() (xkb_context* c) const { xkb_context_unref (c); }
	};
	struct KeymapDeleter
	{
		void operator() (xkb_keymap* k) const { xkb_keymap_unref (k); }
	};
	struct StateDeleter
	{
		void operator() (xkb_state* s) const { xkb_state_unref (s); }
	};

	std::unique_ptr<xkb_context, ContextDeleter> context;
	std::unique_ptr<xkb_keymap, KeymapDeleter> keymap;
	std::unique_ptr<xkb_state, StateDeleter> state;
};

} // namespace X11
} // namespace VSTGUI
