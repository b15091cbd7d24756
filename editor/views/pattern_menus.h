#pragma once

#include "platform/ui/vstgui.h"

#include <cstdint>

class ParameterEdits;
class SlotStrip;

// The right-click menus of the LOOPER and GATER panels: slice counts and loop modes for the
// looper, step patterns for the gater. Each menu lives in the frame, out of sight, opens
// where the user clicked and reports the choice here, which writes it to the plug-in while a
// slot still holds the effect, the changes of one choice inside one gesture.
class PatternMenus : public VSTGUI::IControlListener
{
public:
	static constexpr int32_t kLoopMenuTag = 0x8000;
	static constexpr int32_t kGaterMenuTag = 0x8007;

	PatternMenus (ParameterEdits& edits, const SlotStrip& slots);

	// Opens a menu at `where`, in frame coordinates; the first opening adds it to `frame`.
	void showLoopMenu (VSTGUI::CFrame* frame, const VSTGUI::CPoint& where);
	void showGaterMenu (VSTGUI::CFrame* frame, const VSTGUI::CPoint& where);
	// The menus are gone with the window's frame.
	void forgetMenus ();

	void valueChanged (VSTGUI::CControl* control) override;

private:
	void processLoopMenu ();
	void processGaterMenu ();

	ParameterEdits& edits;
	const SlotStrip& slots;
	VSTGUI::COptionMenu* loopMenu {nullptr};
	VSTGUI::COptionMenu* gaterMenu {nullptr};
};
