/*
 * Maps X key events to toolkit key codes through xkbcommon: setup builds a keymap and state for
 * the core keyboard once, and translate sets that state from each event's modifier and group bits
 * before looking up the key.
 */
#include "x11_keyboard.h"

#include <xkbcommon/xkbcommon-x11.h>

namespace VSTGUI {
namespace X11 {

namespace {

// Keysyms of editing and navigation keys become virtual keys; 0 for any other lets translate fall
// back to the character.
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

} // namespace

void Keyboard::setup (xcb_connection_t* c)
{
	// Every failure leaves state empty, and translate then fills in only the modifiers and returns
	// false.
	if (!xkb_x11_setup_xkb_extension (c, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
	                                  XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, nullptr, nullptr))
		return;
	context.reset (xkb_context_new (XKB_CONTEXT_NO_FLAGS));
	if (!context)
		return;
	int32_t device = xkb_x11_get_core_keyboard_device_id (c);
	if (device < 0)
		return;
	keymap.reset (xkb_x11_keymap_new_from_device (context.get (), c, device, XKB_KEYMAP_COMPILE_NO_FLAGS));
	if (keymap)
		state.reset (xkb_x11_state_new_from_device (keymap.get (), c, device));
}

bool Keyboard::translate (xcb_keycode_t keycode, uint16_t modState, VstKeyCode& key)
{
	key = {};
	if (modState & XCB_MOD_MASK_SHIFT)
		key.modifier |= MODIFIER_SHIFT;
	if (modState & XCB_MOD_MASK_CONTROL)
		key.modifier |= MODIFIER_CONTROL;
	if (modState & XCB_MOD_MASK_1)
		key.modifier |= MODIFIER_ALTERNATE;
	if (modState & XCB_MOD_MASK_4)
		key.modifier |= MODIFIER_COMMAND;
	if (!state)
		return false;
	// Core state keeps modifiers in its low 8 bits and the group in bits 13 and 14; they go in as
	// depressed modifiers and locked layout.
	xkb_state_update_mask (state.get (), modState & 0xFF, 0, 0, 0, 0, (modState >> 13) & 3);
	xkb_keysym_t sym = xkb_state_key_get_one_sym (state.get (), keycode);
	key.virt = virtualKeyFromKeysym (sym);
	// E.g. Shift with a letter key gives no virtual key, so character takes the shifted letter
	// from the keymap.
	if (key.virt == 0)
		key.character = static_cast<int32_t> (xkb_state_key_get_utf32 (state.get (), keycode));
	return key.virt != 0 || key.character != 0;
}

} // namespace X11
} // namespace VSTGUI
