#pragma once

#include "editor/editor_host.h"
#include "platform/ui/vstgui.h"

#include <cstdint>

// The table from parameter IDs to the controls that show them, so a change from the host
// moves the control entered under its ID. The window keeps it; panels enter their controls
// as they bind them.
class ControlRegistry
{
public:
	virtual ~ControlRegistry () = default;
	// Enters `control` under its tag when the tag is a parameter ID; returns the tag.
	virtual int32_t addControl (VSTGUI::CControl* control) = 0;
	// Clears the entry when it still holds `control`; returns the tag.
	virtual int32_t removeControl (VSTGUI::CControl* control) = 0;
};

// What a panel builds its controls with. Everything is borrowed from the window, which
// outlives its views; a panel built with an empty context shows defaults and reports nothing.
struct PanelContext
{
	// The listener of every control that carries a parameter.
	VSTGUI::IControlListener* listener {nullptr};
	// The plug-in: the values controls start from, and the edits of views that are no controls.
	EditorHost* host {nullptr};
	ControlRegistry* controls {nullptr};
	// The empty picture of toggle buttons, which draw themselves.
	VSTGUI::CBitmap* noBitmap {nullptr};

	double parameter (int32_t id) const { return host ? host->getParameter (id) : 0.; }
	void enter (VSTGUI::CControl* control) const
	{
		if (controls)
			controls->addControl (control);
	}
};
