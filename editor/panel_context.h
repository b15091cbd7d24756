#pragma once

#include "editor/editor_host.h"
#include "engine/parameters.h"
#include "platform/ui/vstgui.h"

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

// The one way from the editor to the host's parameters. Every change arrives inside a
// begin/end gesture on its parameter, so a host in touch or latch mode records it: a change
// made while no gesture of its parameter is open is bracketed here. UI thread only.
class ParameterEdits
{
public:
	explicit ParameterEdits (EditorHost& host) : host (host) {}

	double value (int32_t id) const { return host.getParameter (id); }

	// Gestures nest per parameter; the host sees the outermost begin and end only.
	void beginEdit (int32_t id);
	// Sets the value and tells the host; false when refused or not a parameter.
	bool performEdit (int32_t id, double value);
	void endEdit (int32_t id);
	bool isEditing (int32_t id) const { return isParameter (id) && open[static_cast<size_t> (id)] > 0; }

	// Changes that belong together (a swap of two slots, a pattern): every gesture opens
	// before the first change and closes after the last. False when any change was refused.
	bool edit (const std::vector<std::pair<int32_t, double>>& changes);

	// Closes every gesture still open, as when the window goes while a drag holds one.
	void endAll ();

private:
	static bool isParameter (int32_t id) { return id >= 0 && id < kNumParameters; }

	EditorHost& host;
	std::array<uint16_t, kNumParameters> open {};
};

// A view that shows parameters beyond the one control entered under each id: it is told of
// every change of the ids it subscribed to.
class ParameterSubscriber
{
public:
	virtual ~ParameterSubscriber () = default;
	virtual void parameterChanged (int32_t id, double value) = 0;
};

// The table from parameter IDs to what shows them, so a change from the host moves the
// control entered under its ID and tells every view subscribed to it. The window keeps it;
// panels enter their controls as they bind them and subscribe as they are built.
class ControlRegistry
{
public:
	virtual ~ControlRegistry () = default;
	// Enters `control` under its tag when the tag is a parameter ID; returns the tag.
	virtual int32_t addControl (VSTGUI::CControl* control) = 0;
	// Clears the entry when it still holds `control`; returns the tag.
	virtual int32_t removeControl (VSTGUI::CControl* control) = 0;
	// `view` hears the changes of `id` until the window closes.
	virtual void subscribe (int32_t id, ParameterSubscriber* view) = 0;
};

// What a panel builds its controls with. Everything is borrowed from the window, which
// outlives its views; a panel built with an empty context shows defaults and reports nothing.
struct PanelContext
{
	// The listener of every control that carries a parameter.
	VSTGUI::IControlListener* listener {nullptr};
	// The plug-in: the values controls start from.
	EditorHost* host {nullptr};
	ControlRegistry* controls {nullptr};
	// The empty picture of toggle buttons, which draw themselves.
	VSTGUI::CBitmap* noBitmap {nullptr};
	// Where the edits of views that are no controls go.
	ParameterEdits* edits {nullptr};

	double parameter (int32_t id) const { return host ? host->getParameter (id) : 0.; }
	void enter (VSTGUI::CControl* control) const
	{
		if (controls)
			controls->addControl (control);
	}
	void subscribe (int32_t id, ParameterSubscriber* view) const
	{
		if (controls)
			controls->subscribe (id, view);
	}

	void beginEdit (int32_t id) const
	{
		if (edits)
			edits->beginEdit (id);
	}
	bool performEdit (int32_t id, double value) const { return edits && edits->performEdit (id, value); }
	void endEdit (int32_t id) const
	{
		if (edits)
			edits->endEdit (id);
	}
	bool edit (const std::vector<std::pair<int32_t, double>>& changes) const { return edits && edits->edit (changes); }
};
