#pragma once

#include "../cframe.h"
#include "../dragging.h"

#include <xcb/xcb.h>

#include <array>

namespace VSTGUI {
namespace X11 {

// Drag and drop from other programs (XDND, version 5): files offered as text/uri-list
// reach the frame's drop targets as file paths. The list is fetched as soon as the drag
// first moves over the window, so the target can accept or refuse while it is dragged,
// and the source shows that in its cursor.
class DropReceiver
{
public:
	explicit DropReceiver (CFrame* frame) : frame (frame) {}

	// Announces the protocol on `window`; file managers drop only on windows that do.
	void announce (xcb_connection_t* connection, xcb_window_t window, xcb_window_t root);

	// Messages of the protocol sent to the window (any other client message is ignored).
	void onClientMessage (const xcb_client_message_event_t* e);
	// The list of dragged files has arrived, or the source failed to give it.
	void onSelectionNotify (const xcb_selection_notify_event_t* e);

private:
	enum Atom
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
		kAtomCount
	};
	class FilePackage;

	xcb_atom_t atom (Atom a) const { return atoms[a]; }
	void send (Atom type, uint32_t d1, uint32_t d2 = 0, uint32_t d3 = 0, uint32_t d4 = 0);
	DragEventData dragData ();
	void answerPosition ();
	void endDrag ();
	void finishDrop ();

	CFrame* frame;
	xcb_connection_t* connection {nullptr};
	xcb_window_t window {XCB_NONE};
	xcb_window_t root {XCB_NONE};
	std::array<xcb_atom_t, kAtomCount> atoms {};
	xcb_window_t source {XCB_NONE}; // the program dragging over the window, if any
	bool offersFiles {false};
	bool requested {false};
	bool entered {false};
	bool positionPending {false};
	bool dropPending {false};
	SharedPointer<IDataPackage> package;
	CPoint position;
	DragOperation operation {DragOperation::None};
};

} // namespace X11
} // namespace VSTGUI
