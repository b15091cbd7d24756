/*
 * Receives XDND drags from other programs and turns a dragged text/uri-list into a package of
 * local file paths for the frame. announce interns the atoms and marks the window aware.
 * onClientMessage follows a drag through enter, position, leave and drop, and asks for the list by
 * selection conversion on the first position. onSelectionNotify builds the package and replays any
 * position or drop that arrived while the list was on its way; endDrag resets the per-drag flags
 * at the end of every drag.
 */
#include "x11_drag_drop.h"

#include "x11_support.h"

#include <string>
#include <vector>

namespace VSTGUI {
namespace X11 {

namespace {

constexpr const char* kAtomNames[] = {
    "XdndAware", "XdndEnter", "XdndPosition", "XdndStatus", "XdndLeave", "XdndDrop",
    "XdndFinished", "XdndSelection", "XdndTypeList", "XdndActionCopy", "XdndActionMove", "text/uri-list"};
constexpr uint32_t kVersion = 5;
// Upper bound on the list that is read; get_property counts in 32-bit units, so 1 MiB is requested
// as 262144 units.
constexpr uint32_t kMaxUriListBytes = 1u << 20;

int hexValue (char c)
{
	return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
}

// Local files of a text/uri-list ("file:///path" or "file://localhost/path", escapes
// decoded); comments, other schemes and other hosts are left out.
std::vector<std::string> localFiles (const std::string& list)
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
		// Trailing CR and NUL characters are trimmed, so a CRLF line matches like an LF one.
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
			// A % needs two hex digits after it: /a%20b decodes to /a b, while a trailing % or %zz
			// stays literal.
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

} // namespace

// Hands the decoded paths to drop targets as kFilePath entries; an index past the end gives kError
// and size 0, and getData's buffer points into the package's own strings.
class DropReceiver::FilePackage : public IDataPackage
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

void DropReceiver::announce (xcb_connection_t* c, xcb_window_t w, xcb_window_t rootWindow)
{
	connection = c;
	window = w;
	root = rootWindow;
	// The name table and the Atom enum must have the same length and order, since atom () indexes
	// the interned values by enum.
	static_assert (sizeof (kAtomNames) / sizeof (kAtomNames[0]) == kAtomCount);
	for (size_t i = 0; i < atoms.size (); ++i)
		atoms[i] = internAtom (c, kAtomNames[i]);
	uint32_t version[] = {kVersion};
	xcb_change_property (c, XCB_PROP_MODE_REPLACE, window, atom (XdndAware), XCB_ATOM_ATOM, 32, 1, version);
}

void DropReceiver::send (Atom type, uint32_t d1, uint32_t d2, uint32_t d3, uint32_t d4)
{
	xcb_client_message_event_t event {};
	event.response_type = XCB_CLIENT_MESSAGE;
	event.format = 32;
	event.window = source;
	event.type = atom (type);
	event.data.data32[0] = window;
	event.data.data32[1] = d1;
	event.data.data32[2] = d2;
	event.data.data32[3] = d3;
	event.data.data32[4] = d4;
	xcb_send_event (connection, 0, source, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*> (&event));
	xcb_flush (connection);
}

DragEventData DropReceiver::dragData ()
{
	DragEventData data;
	data.drag = package.get ();
	data.pos = position;
	return data;
}

// Tells the source whether the drop would be taken; it shows that in its cursor. Until
// the list has arrived the answer is "no", with a request to keep reporting positions.
void DropReceiver::answerPosition ()
{
	DragOperation op = DragOperation::None;
	if (package)
	{
		// The first answer that has a package is the frame's enter; every later one is a move.
		op = entered ? frame->platformOnDragMove (dragData ()) : frame->platformOnDragEnter (dragData ());
		entered = true;
	}
	operation = op;
	const xcb_atom_t action = op == DragOperation::Copy ? atom (XdndActionCopy)
	                          : op == DragOperation::Move ? atom (XdndActionMove)
	                                                      : static_cast<xcb_atom_t> (XCB_ATOM_NONE);
	// Bit 0 says the drop would be taken and bit 1 asks the source to keep sending positions; the
	// two rectangle words stay 0.
	send (XdndStatus, (op != DragOperation::None ? 1u : 0u) | 2u, 0, 0, action);
}

void DropReceiver::endDrag ()
{
	if (entered)
		frame->platformOnDragLeave (dragData ());
	source = XCB_NONE;
	package = nullptr;
	entered = false;
	requested = false;
	dropPending = false;
	positionPending = false;
	operation = DragOperation::None;
}

void DropReceiver::finishDrop ()
{
	bool accepted = false;
	// Only a drop whose last answer was Copy or Move reaches the frame; clearing entered keeps
	// endDrag from sending a leave after it.
	if (package && operation != DragOperation::None)
	{
		accepted = frame->platformOnDrop (dragData ());
		entered = false;
	}
	const xcb_atom_t action = accepted ? atom (XdndActionCopy) : static_cast<xcb_atom_t> (XCB_ATOM_NONE);
	send (XdndFinished, accepted ? 1u : 0u, action);
	endDrag ();
}

void DropReceiver::onClientMessage (const xcb_client_message_event_t* e)
{
	if (!connection || e->window != window || e->format != 32)
		return;
	const uint32_t* d = e->data.data32;
	if (e->type == atom (XdndEnter))
	{
		if (source != XCB_NONE)
			endDrag ();
		source = d[0];
		offersFiles = false;
		// Bit 0 of d[1] means the source offers more than three types, listed in its XdndTypeList
		// property (up to 256 atoms are read); otherwise the types sit in d[2] to d[4].
		if (d[1] & 1)
		{
			Reply<xcb_get_property_reply_t> types (xcb_get_property_reply (
			    connection, xcb_get_property (connection, 0, source, atom (XdndTypeList), XCB_ATOM_ATOM, 0, 256), nullptr));
			if (types && types->format == 32)
			{
				auto* list = static_cast<xcb_atom_t*> (xcb_get_property_value (types.get ()));
				const int n = xcb_get_property_value_length (types.get ()) / 4;
				for (int i = 0; i < n; ++i)
					offersFiles |= list[i] == atom (UriList);
			}
		}
		else
			for (int i = 2; i < 5; ++i)
				offersFiles |= d[i] == atom (UriList);
		return;
	}
	if (source == XCB_NONE || d[0] != source)
		return;
	if (e->type == atom (XdndPosition))
	{
		// The root position is packed as x in the high 16 bits and y in the low ones, e.g.
		// 0x00640032 is (100, 50); the int16 cast keeps negative positions.
		const auto rootX = static_cast<int16_t> (d[2] >> 16), rootY = static_cast<int16_t> (d[2] & 0xFFFF);
		Reply<xcb_translate_coordinates_reply_t> local (xcb_translate_coordinates_reply (
		    connection, xcb_translate_coordinates (connection, root, window, rootX, rootY), nullptr));
		if (local)
			position = CPoint (local->dst_x, local->dst_y);
		if (offersFiles && !requested)
		{
			// The list is asked for once per drag, with the position's timestamp, to arrive in our
			// XdndSelection property.
			xcb_convert_selection (connection, window, atom (XdndSelection), atom (UriList), atom (XdndSelection), d[3]);
			requested = true;
		}
		// While the list is on its way the answer is no; this flag makes the answer repeat once
		// the list has arrived.
		if (requested && !package)
			positionPending = true;
		answerPosition ();
	}
	else if (e->type == atom (XdndLeave))
		endDrag ();
	else if (e->type == atom (XdndDrop))
	{
		// A drop before the list has arrived waits for onSelectionNotify.
		if (requested && !package)
			dropPending = true;
		else
			finishDrop ();
	}
}

void DropReceiver::onSelectionNotify (const xcb_selection_notify_event_t* e)
{
	if (!connection || e->requestor != window || e->selection != atom (XdndSelection))
		return;
	if (source == XCB_NONE || !requested || package)
		return;
	auto files = makeOwned<FilePackage> ();
	// XCB_ATOM_NONE means the source refused the conversion; the package stays empty and drop
	// targets see no files.
	if (e->property != XCB_ATOM_NONE)
	{
		// The property is deleted as it is read; only 8-bit data is parsed.
		Reply<xcb_get_property_reply_t> p (xcb_get_property_reply (
		    connection,
		    xcb_get_property (connection, 1, window, e->property, XCB_GET_PROPERTY_TYPE_ANY, 0, kMaxUriListBytes / 4),
		    nullptr));
		if (p && p->format == 8)
			files->paths = localFiles (std::string (static_cast<const char*> (xcb_get_property_value (p.get ())),
			                                        static_cast<size_t> (xcb_get_property_value_length (p.get ()))));
	}
	package = files.get ();
	if (dropPending)
	{
		// A position still waiting is answered first, so the frame gets its enter and operation is
		// set before the drop is decided.
		if (positionPending)
			answerPosition ();
		finishDrop ();
	}
	else if (positionPending)
	{
		positionPending = false;
		answerPosition ();
	}
}

} // namespace X11
} // namespace VSTGUI
