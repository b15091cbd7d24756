/*
 * Drives editor tests against a private X server. XvfbServer starts Xvfb and points DISPLAY at it,
 * after which HostWindow, DragSource and Input each open their own xcb connection to that display.
 * HostWindow acts as the embedding host (XEmbed focus, key forwarding, captures and window
 * queries), DragSource acts as an XDND source that drops a URI list, and Input injects pointer and
 * key events through the XTEST extension using the server's keymap. TestRunLoop polls registered
 * descriptors and fires timers for the toolkit's X11 run loop, while Image and compareImages turn
 * captures and PNG files into differences that tests can bound.
 */
#include "xtest.h"

#include <cairo.h>
#include <poll.h>
#include <xcb/xcb.h>
#include <xcb/xcb_aux.h>
#include <xcb/xtest.h>
#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace tessaro::xtest {

namespace {

uint64_t nowMs ()
{
	using namespace std::chrono;
	// Uses the steady clock, so deadlines and timer due times are unaffected by changes to the
	// wall clock.
	return static_cast<uint64_t> (duration_cast<milliseconds> (steady_clock::now ().time_since_epoch ()).count ());
}

template <typename T>
struct FreeReply
{
	// xcb allocates replies with malloc, so they must be released with free rather than delete.
	void operator() (T* p) const { std::free (p); }
};
template <typename T>
using Reply = std::unique_ptr<T, FreeReply<T>>;

struct ConnectionDeleter
{
	void operator() (xcb_connection_t* c) const { xcb_disconnect (c); }
};
using Connection = std::unique_ptr<xcb_connection_t, ConnectionDeleter>;

bool canConnect (const std::string& display)
{
	// xcb_connect returns an object even when connecting fails, so success is judged by the error
	// check and not by null.
	Connection c (xcb_connect (display.c_str (), nullptr));
	return c && !xcb_connection_has_error (c.get ());
}

} // namespace

XvfbServer::~XvfbServer ()
{
	stop ();
}

bool XvfbServer::start (int width, int height)
{
	// An already running server is kept as it is, and the requested size is ignored.
	if (pid > 0)
		return true;
	int fds[2];
	if (pipe (fds) != 0)
		return false;
	std::string fdArg = std::to_string (fds[1]);
	std::string screen = std::to_string (width) + "x" + std::to_string (height) + "x24";
	// With -displayfd, Xvfb writes its display number followed by a newline to the pipe's write
	// end once it accepts connections. That end is passed by descriptor number and survives exec.
	std::vector<std::string> args {"Xvfb", "-displayfd", fdArg, "-screen", "0", screen, "-nolisten", "tcp", "-noreset"};
	std::vector<char*> argv;
	for (auto& a : args)
		argv.push_back (a.data ());
	argv.push_back (nullptr);
	// The pid is captured before fork so the child can tell whether this process has already gone.
	pid_t parentPid = getpid ();
	pid_t child = fork ();
	if (child == 0)
	{
		// The server must not outlive a test program that crashes or is killed.
		prctl (PR_SET_PDEATHSIG, SIGTERM);
		// If the parent died before prctl took effect, no death signal would ever arrive, so the
		// child quits at once.
		if (getppid () != parentPid)
			_exit (1);
		int devNull = open ("/dev/null", O_RDWR);
		dup2 (devNull, STDIN_FILENO);
		dup2 (devNull, STDOUT_FILENO);
		dup2 (devNull, STDERR_FILENO);
		close (fds[0]);
		execvp ("Xvfb", argv.data ());
		// If exec fails, the child exits and the pipe closes, so the parent's read sees end of
		// file and start fails.
		_exit (127);
	}
	// The parent closes its write end so that read reports end of file when the child exits
	// without writing.
	close (fds[1]);
	if (child < 0)
	{
		close (fds[0]);
		return false;
	}
	pid = child;
	std::string number;
	// One 15 second deadline covers both the wait for the number and the wait for a connection.
	uint64_t deadline = nowMs () + 15000;
	while (nowMs () < deadline)
	{
		pollfd p {fds[0], POLLIN, 0};
		// Polls in 200 ms slices so the deadline is re-checked even when nothing arrives.
		if (poll (&p, 1, 200) <= 0)
			continue;
		char c;
		ssize_t n = read (fds[0], &c, 1);
		if (n <= 0 || c == '\n')
			break;
		number += c;
	}
	close (fds[0]);
	if (number.empty ())
	{
		stop ();
		return false;
	}
	// A reported number such as "99" becomes the display name ":99".
	displayName = ":" + number;
	const char* old = std::getenv ("DISPLAY");
	hadDisplay = old != nullptr;
	// The earlier DISPLAY is saved so that stop can restore it, or unset it if there was none.
	previousDisplay = old ? old : "";
	setenv ("DISPLAY", displayName.c_str (), 1);
	while (!canConnect (displayName) && nowMs () < deadline)
		std::this_thread::sleep_for (std::chrono::milliseconds (20));
	return canConnect (displayName);
}

void XvfbServer::stop ()
{
	if (pid <= 0)
		return;
	kill (pid, SIGTERM);
	int status;
	// Waits for the child to exit, retrying when interrupted by a signal, so no zombie process is
	// left behind.
	while (waitpid (pid, &status, 0) < 0 && errno == EINTR)
	{
	}
	pid = -1;
	if (hadDisplay)
		setenv ("DISPLAY", previousDisplay.c_str (), 1);
	else
		unsetenv ("DISPLAY");
}

XvfbServer& sharedXvfb ()
{
	// The function-local static is created once and stopped by its destructor at exit. A server
	// that is not running is started again on each call.
	static XvfbServer server;
	if (!server.isRunning ())
		server.start ();
	return server;
}

bool Image::savePng (const std::string& path) const
{
	if (empty ())
		return false;
	// Rows are copied one at a time because cairo's stride may be larger than width * 4. The flush
	// before writing and the mark_dirty after it bracket direct access to the surface data.
	cairo_surface_t* surface = cairo_image_surface_create (CAIRO_FORMAT_RGB24, width, height);
	cairo_surface_flush (surface);
	auto* data = cairo_image_surface_get_data (surface);
	int stride = cairo_image_surface_get_stride (surface);
	for (int y = 0; y < height; ++y)
		std::memcpy (data + y * stride, pixels.data () + static_cast<size_t> (y) * width, width * 4u);
	cairo_surface_mark_dirty (surface);
	bool ok = cairo_surface_write_to_png (surface, path.c_str ()) == CAIRO_STATUS_SUCCESS;
	cairo_surface_destroy (surface);
	return ok;
}

Image Image::loadPng (const std::string& path)
{
	Image image;
	cairo_surface_t* surface = cairo_image_surface_create_from_png (path.c_str ());
	// A file that cannot be read leaves the image default-constructed.
	if (cairo_surface_status (surface) == CAIRO_STATUS_SUCCESS)
	{
		cairo_surface_flush (surface);
		image.width = cairo_image_surface_get_width (surface);
		image.height = cairo_image_surface_get_height (surface);
		image.pixels.resize (static_cast<size_t> (image.width) * image.height);
		auto* data = cairo_image_surface_get_data (surface);
		int stride = cairo_image_surface_get_stride (surface);
		for (int y = 0; y < image.height; ++y)
			for (int x = 0; x < image.width; ++x)
			{
				uint32_t p;
				std::memcpy (&p, data + y * stride + x * 4, 4);
				// Alpha is forced opaque on every pixel, so loaded images compare like window
				// captures.
				image.pixels[static_cast<size_t> (y) * image.width + x] = p | 0xFF000000u;
			}
	}
	cairo_surface_destroy (surface);
	return image;
}

Image Image::crop (int x, int y, int w, int h) const
{
	Image out;
	// The rectangle is clamped into the image. For example, cropping 20 px from x = 90 of a 100 px
	// wide image yields 10 px.
	x = std::clamp (x, 0, width);
	y = std::clamp (y, 0, height);
	w = std::clamp (w, 0, width - x);
	h = std::clamp (h, 0, height - y);
	out.width = w;
	out.height = h;
	out.pixels.resize (static_cast<size_t> (w) * h);
	for (int row = 0; row < h; ++row)
		for (int col = 0; col < w; ++col)
			out.pixels[static_cast<size_t> (row) * w + col] = at (x + col, y + row);
	return out;
}

ImageDiff compareImages (const Image& a, const Image& b, int tolerance)
{
	ImageDiff diff;
	// When sizes differ or the first image is empty, the diff is returned as constructed, so
	// sameSize stays as it was initialised.
	if (a.width != b.width || a.height != b.height || a.empty ())
		return diff;
	diff.sameSize = true;
	size_t different = 0;
	int maxDifference = 0;
	for (size_t i = 0; i < a.pixels.size (); ++i)
	{
		uint32_t p = a.pixels[i], q = b.pixels[i];
		// A pixel's difference is its largest absolute channel difference, with alpha ignored. For
		// example, with tolerance 2, a pixel off by 3 in green counts as different.
		int d = std::max ({std::abs (red (p) - red (q)), std::abs (green (p) - green (q)), std::abs (blue (p) - blue (q))});
		maxDifference = std::max (maxDifference, d);
		if (d > tolerance)
			++different;
	}
	diff.maxDifference = maxDifference;
	diff.fractionDifferent = static_cast<double> (different) / static_cast<double> (a.pixels.size ());
	return diff;
}

bool TestRunLoop::registerEventHandler (int fd, VSTGUI::X11::IEventHandler* handler)
{
	if (fd < 0 || !handler)
		return false;
	// Duplicate descriptors and handlers are accepted, so each needs its own unregister call.
	handlers.emplace_back (fd, handler);
	return true;
}

bool TestRunLoop::unregisterEventHandler (VSTGUI::X11::IEventHandler* handler)
{
	auto it = std::find_if (handlers.begin (), handlers.end (), [&] (auto& h) { return h.second == handler; });
	if (it == handlers.end ())
		return false;
	handlers.erase (it);
	return true;
}

bool TestRunLoop::registerTimer (uint64_t intervalMs, VSTGUI::X11::ITimerHandler* handler)
{
	if (!handler)
		return false;
	// An interval of 0 becomes 1 ms. The first firing is one interval after registration.
	timers.push_back ({handler, std::max<uint64_t> (intervalMs, 1), nowMs () + std::max<uint64_t> (intervalMs, 1)});
	return true;
}

bool TestRunLoop::unregisterTimer (VSTGUI::X11::ITimerHandler* handler)
{
	auto it = std::find_if (timers.begin (), timers.end (), [&] (auto& t) { return t.handler == handler; });
	if (it == timers.end ())
		return false;
	timers.erase (it);
	return true;
}

void TestRunLoop::iterate (int timeoutMs)
{
	uint64_t now = nowMs ();
	for (auto& t : timers)
		timeoutMs = static_cast<int> (std::min<uint64_t> (static_cast<uint64_t> (timeoutMs), t.due > now ? t.due - now : 0));
	std::vector<pollfd> fds;
	for (auto& h : handlers)
		fds.push_back ({h.first, POLLIN, 0});
	if (!fds.empty ())
		poll (fds.data (), fds.size (), timeoutMs);
	else if (timeoutMs > 0)
		std::this_thread::sleep_for (std::chrono::milliseconds (timeoutMs));
	// Handlers may unregister themselves or others while being called: look each one up again.
	for (auto& p : fds)
	{
		// Hang-ups and errors are dispatched as well, so a handler can notice a closed descriptor.
		if (!(p.revents & (POLLIN | POLLHUP | POLLERR)))
			continue;
		// The handler is looked up by descriptor, so the first handler registered for that
		// descriptor gets the call.
		auto it = std::find_if (handlers.begin (), handlers.end (), [&] (auto& h) { return h.first == p.fd; });
		if (it != handlers.end ())
			it->second->onEvent ();
	}
	now = nowMs ();
	std::vector<VSTGUI::X11::ITimerHandler*> due;
	// Due timers are collected first and rescheduled from now rather than from their due time, so
	// a late loop fires each timer once instead of catching up.
	for (auto& t : timers)
		if (t.due <= now)
		{
			due.push_back (t.handler);
			t.due = now + t.intervalMs;
		}
	for (auto* handler : due)
	{
		// Skips a timer that an earlier callback in this pass has unregistered.
		bool stillThere = std::any_of (timers.begin (), timers.end (), [&] (auto& t) { return t.handler == handler; });
		if (stillThere)
		{
			++fired;
			handler->onTimer ();
		}
	}
}

void TestRunLoop::runFor (int ms)
{
	uint64_t end = nowMs () + static_cast<uint64_t> (ms);
	while (true)
	{
		uint64_t now = nowMs ();
		if (now >= end)
			break;
		// Each wait lasts at most the remaining time or 50 ms, so the loop ends close to the
		// requested time.
		iterate (static_cast<int> (std::min<uint64_t> (end - now, 50)));
	}
}

bool TestRunLoop::runUntil (const std::function<bool ()>& done, int timeoutMs)
{
	uint64_t end = nowMs () + static_cast<uint64_t> (timeoutMs);
	// done is checked before each wait, so a condition that already holds returns true even with a
	// zero timeout. Otherwise the loop waits in 10 ms steps and returns false once time runs out.
	while (!done ())
	{
		if (nowMs () >= end)
			return false;
		iterate (10);
	}
	return true;
}

struct HostWindow::Impl
{
	Connection connection;
	xcb_screen_t* screen {nullptr};
};

HostWindow::HostWindow (int width, int height, int x, int y) : impl (std::make_unique<Impl> ())
{
	int screenNumber = 0;
	// A null display name makes xcb use DISPLAY, which XvfbServer::start has set. If connecting
	// fails, window stays 0 and isValid reports false.
	impl->connection.reset (xcb_connect (nullptr, &screenNumber));
	if (!impl->connection || xcb_connection_has_error (impl->connection.get ()))
		return;
	xcb_connection_t* c = impl->connection.get ();
	impl->screen = xcb_aux_get_screen (c, screenNumber);
	window = xcb_generate_id (c);
	// X requires values in ascending order of their mask bits: the background pixel first, then
	// override-redirect set to 1.
	uint32_t values[] = {0x202020, 1};
	// Override-redirect keeps the window where we put it: Xvfb runs no window manager anyway.
	xcb_create_window (c, XCB_COPY_FROM_PARENT, window, impl->screen->root, static_cast<int16_t> (x),
	                   static_cast<int16_t> (y), static_cast<uint16_t> (width), static_cast<uint16_t> (height), 0,
	                   XCB_WINDOW_CLASS_INPUT_OUTPUT, impl->screen->root_visual,
	                   XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
	const char* title = "Test host";
	xcb_change_property (c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
	                     static_cast<uint32_t> (std::strlen (title)), title);
	xcb_map_window (c, window);
	// Ensures the server has processed the create and map requests before the constructor returns.
	sync ();
}

HostWindow::~HostWindow ()
{
	// The window is destroyed and flushed here, before the connection is closed when impl is freed
	// after this body.
	if (impl->connection && window)
	{
		xcb_destroy_window (impl->connection.get (), window);
		xcb_flush (impl->connection.get ());
	}
}

bool HostWindow::isValid () const
{
	return impl->connection && window != 0;
}

void HostWindow::sync () const
{
	if (!impl->connection)
		return;
	xcb_connection_t* c = impl->connection.get ();
	// Any request that waits for a reply forces the server to handle all earlier requests on this
	// connection; the reply itself is discarded.
	Reply<xcb_get_input_focus_reply_t> r (xcb_get_input_focus_reply (c, xcb_get_input_focus (c), nullptr));
}

void HostWindow::resize (int width, int height)
{
	uint32_t values[] = {static_cast<uint32_t> (width), static_cast<uint32_t> (height)};
	xcb_configure_window (impl->connection.get (), window, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, values);
	sync ();
}

bool HostWindow::toRoot (int x, int y, int& rootX, int& rootY, uint32_t w) const
{
	xcb_connection_t* c = impl->connection.get ();
	// A window of 0 means the host window. The result is in root coordinates, which Input's
	// pointer moves use.
	Reply<xcb_translate_coordinates_reply_t> r (xcb_translate_coordinates_reply (
	    c, xcb_translate_coordinates (c, w ? w : window, impl->screen->root, static_cast<int16_t> (x), static_cast<int16_t> (y)),
	    nullptr));
	if (!r)
		return false;
	rootX = r->dst_x;
	rootY = r->dst_y;
	return true;
}

bool HostWindow::geometry (uint32_t w, int& x, int& y, int& width, int& height) const
{
	xcb_connection_t* c = impl->connection.get ();
	// x and y are relative to the window's parent.
	Reply<xcb_get_geometry_reply_t> g (xcb_get_geometry_reply (c, xcb_get_geometry (c, w), nullptr));
	if (!g)
		return false;
	x = g->x;
	y = g->y;
	width = g->width;
	height = g->height;
	return true;
}

namespace {

Image imageFromReply (xcb_get_image_reply_t* reply, int width, int height, xcb_connection_t* c)
{
	Image image;
	if (!reply)
		return image;
	image.width = width;
	image.height = height;
	image.pixels.resize (static_cast<size_t> (width) * height);
	const uint8_t* data = xcb_get_image_data (reply);
	int length = xcb_get_image_data_length (reply);
	// Assumes 4 bytes per pixel. Data shorter than that yields an empty image.
	if (length < width * height * 4)
		return {};
	// The row stride is derived from the returned length, which absorbs any padding the server
	// adds at the end of each row.
	int stride = length / height;
	for (int y = 0; y < height; ++y)
		for (int x = 0; x < width; ++x)
		{
			uint32_t p;
			std::memcpy (&p, data + y * stride + x * 4, 4);
			image.pixels[static_cast<size_t> (y) * width + x] = p | 0xFF000000u;
		}
	return image;
}

} // namespace

Image HostWindow::capture (uint32_t w) const
{
	int x, y, width, height;
	// A window of 0 captures the host window. The geometry supplies the size, and the capture
	// starts at the window's own origin with all planes.
	if (!geometry (w ? w : window, x, y, width, height))
		return {};
	xcb_connection_t* c = impl->connection.get ();
	Reply<xcb_get_image_reply_t> r (xcb_get_image_reply (
	    c, xcb_get_image (c, XCB_IMAGE_FORMAT_Z_PIXMAP, w ? w : window, 0, 0, static_cast<uint16_t> (width),
	                      static_cast<uint16_t> (height), ~0u),
	    nullptr));
	return imageFromReply (r.get (), width, height, c);
}

Image HostWindow::captureRoot (int x, int y, int width, int height) const
{
	xcb_connection_t* c = impl->connection.get ();
	// Reads an area of the root window in root coordinates, so override-redirect windows lying
	// over the area appear in the capture.
	Reply<xcb_get_image_reply_t> r (xcb_get_image_reply (
	    c, xcb_get_image (c, XCB_IMAGE_FORMAT_Z_PIXMAP, impl->screen->root, static_cast<int16_t> (x), static_cast<int16_t> (y),
	                      static_cast<uint16_t> (width), static_cast<uint16_t> (height), ~0u),
	    nullptr));
	return imageFromReply (r.get (), width, height, c);
}

std::vector<uint32_t> HostWindow::children () const
{
	std::vector<uint32_t> result;
	xcb_connection_t* c = impl->connection.get ();
	// Lists the host window's direct children only.
	Reply<xcb_query_tree_reply_t> tree (xcb_query_tree_reply (c, xcb_query_tree (c, window), nullptr));
	if (!tree)
		return result;
	auto* kids = xcb_query_tree_children (tree.get ());
	result.assign (kids, kids + xcb_query_tree_children_length (tree.get ()));
	return result;
}

std::vector<uint32_t> HostWindow::popupWindows () const
{
	std::vector<uint32_t> result;
	xcb_connection_t* c = impl->connection.get ();
	Reply<xcb_query_tree_reply_t> tree (xcb_query_tree_reply (c, xcb_query_tree (c, impl->screen->root), nullptr));
	if (!tree)
		return result;
	auto* kids = xcb_query_tree_children (tree.get ());
	// Keeps top-level windows, other than the host, that are override-redirect and currently
	// viewable.
	for (int i = 0; i < xcb_query_tree_children_length (tree.get ()); ++i)
	{
		if (kids[i] == window)
			continue;
		Reply<xcb_get_window_attributes_reply_t> a (
		    xcb_get_window_attributes_reply (c, xcb_get_window_attributes (c, kids[i]), nullptr));
		if (a && a->override_redirect && a->map_state == XCB_MAP_STATE_VIEWABLE)
			result.push_back (kids[i]);
	}
	return result;
}

std::vector<uint32_t> HostWindow::property (uint32_t w, const std::string& name) const
{
	xcb_connection_t* c = impl->connection.get ();
	Reply<xcb_intern_atom_reply_t> atom (
	    xcb_intern_atom_reply (c, xcb_intern_atom (c, 1, static_cast<uint16_t> (name.size ()), name.c_str ()), nullptr));
	if (!atom || atom->atom == XCB_ATOM_NONE)
		return {};
	Reply<xcb_get_property_reply_t> p (
	    xcb_get_property_reply (c, xcb_get_property (c, 0, w, atom->atom, XCB_GET_PROPERTY_TYPE_ANY, 0, 64), nullptr));
	if (!p || p->format != 32)
		return {};
	auto* values = static_cast<uint32_t*> (xcb_get_property_value (p.get ()));
	return std::vector<uint32_t> (values, values + xcb_get_property_value_length (p.get ()) / 4);
}

uint32_t HostWindow::inputFocus () const
{
	xcb_connection_t* c = impl->connection.get ();
	Reply<xcb_get_input_focus_reply_t> r (xcb_get_input_focus_reply (c, xcb_get_input_focus (c), nullptr));
	// Returns 0 when the server gives no reply.
	return r ? r->focus : 0;
}

namespace {

uint32_t internAtom (xcb_connection_t* c, const char* name)
{
	Reply<xcb_intern_atom_reply_t> atom (
	    xcb_intern_atom_reply (c, xcb_intern_atom (c, 0, static_cast<uint16_t> (std::strlen (name)), name), nullptr));
	return atom ? atom->atom : 0;
}

// XEmbed message codes, which travel in data32[1] of an _XEMBED client message.
constexpr uint32_t kXEmbedEmbeddedNotify = 0;
constexpr uint32_t kXEmbedRequestFocus = 3;
constexpr uint32_t kXEmbedFocusIn = 4;
constexpr uint32_t kXEmbedFocusOut = 5;
constexpr uint32_t kXEmbedFocusNext = 6;

} // namespace

void HostWindow::sendXEmbed (uint32_t message, uint32_t detail, uint32_t data)
{
	xcb_connection_t* c = impl->connection.get ();
	// data32 holds the time, message, detail and data in that order. With an empty event mask, the
	// event goes to the client that created the target window.
	xcb_client_message_event_t event {};
	event.response_type = XCB_CLIENT_MESSAGE;
	event.format = 32;
	event.window = client;
	event.type = internAtom (c, "_XEMBED");
	event.data.data32[0] = XCB_CURRENT_TIME;
	event.data.data32[1] = message;
	event.data.data32[2] = detail;
	event.data.data32[3] = data;
	xcb_send_event (c, 0, client, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*> (&event));
	xcb_flush (c);
}

void HostWindow::embed (uint32_t embedded)
{
	xcb_connection_t* c = impl->connection.get ();
	client = embedded;
	// Key events are selected on the host window so that serveEmbedding can forward them while the
	// client has focus.
	uint32_t mask[] = {XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_KEY_RELEASE};
	xcb_change_window_attributes (c, window, XCB_CW_EVENT_MASK, mask);
	xcb_set_input_focus (c, XCB_INPUT_FOCUS_PARENT, window, XCB_CURRENT_TIME);
	// The host window travels in the data field as the embedder.
	sendXEmbed (kXEmbedEmbeddedNotify, 0, window);
	sync ();
}

void HostWindow::takeFocusFromClient ()
{
	clientFocused = false;
	sendXEmbed (kXEmbedFocusOut);
}

void HostWindow::serveEmbedding ()
{
	if (!impl->connection || !client)
		return;
	xcb_connection_t* c = impl->connection.get ();
	const uint32_t xembed = internAtom (c, "_XEMBED");
	while (xcb_generic_event_t* event = xcb_poll_for_event (c))
	{
		// Masking off the top bit also matches events that arrived through SendEvent.
		const uint8_t type = event->response_type & 0x7F;
		if (type == XCB_CLIENT_MESSAGE)
		{
			auto* e = reinterpret_cast<xcb_client_message_event_t*> (event);
			if (e->type == xembed && e->data.data32[1] == kXEmbedRequestFocus)
			{
				++requests;
				clientFocused = true;
				sendXEmbed (kXEmbedFocusIn, 0);
			}
			else if (e->type == xembed && e->data.data32[1] == kXEmbedFocusNext)
				takeFocusFromClient ();
		}
		else if ((type == XCB_KEY_PRESS || type == XCB_KEY_RELEASE) && clientFocused)
		{
			// Keys reach the focused client as the embedder forwards them.
			auto* e = reinterpret_cast<xcb_key_press_event_t*> (event);
			// Retargeting the event at the client window makes it look as if the key was pressed
			// there.
			e->event = client;
			e->child = XCB_NONE;
			xcb_send_event (c, 0, client, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*> (e));
			xcb_flush (c);
		}
		// Each polled event is malloc'd by xcb and is freed here, whichever branch ran.
		std::free (event);
	}
}

struct DragSource::Impl
{
	Connection connection;
	xcb_screen_t* screen {nullptr};
};

DragSource::DragSource () : impl (std::make_unique<Impl> ())
{
	int screenNumber = 0;
	impl->connection.reset (xcb_connect (nullptr, &screenNumber));
	if (!impl->connection || xcb_connection_has_error (impl->connection.get ()))
		return;
	xcb_connection_t* c = impl->connection.get ();
	impl->screen = xcb_aux_get_screen (c, screenNumber);
	window = xcb_generate_id (c);
	// A 1x1 window that is never mapped; it serves only as the XDND source identity and the
	// selection owner.
	xcb_create_window (c, XCB_COPY_FROM_PARENT, window, impl->screen->root, -10, -10, 1, 1, 0,
	                   XCB_WINDOW_CLASS_INPUT_OUTPUT, impl->screen->root_visual, 0, nullptr);
	xcb_flush (c);
}

DragSource::~DragSource ()
{
	if (impl->connection && window)
	{
		xcb_destroy_window (impl->connection.get (), window);
		xcb_flush (impl->connection.get ());
	}
}

bool DragSource::isValid () const
{
	return impl->connection && window != 0;
}

uint32_t DragSource::atom (const char* name) const
{
	return internAtom (impl->connection.get (), name);
}

void DragSource::send (const char* type, uint32_t d1, uint32_t d2, uint32_t d3, uint32_t d4)
{
	xcb_connection_t* c = impl->connection.get ();
	xcb_client_message_event_t event {};
	event.response_type = XCB_CLIENT_MESSAGE;
	event.format = 32;
	event.window = target;
	event.type = atom (type);
	// XDND messages carry the source window in data32[0].
	event.data.data32[0] = window;
	event.data.data32[1] = d1;
	event.data.data32[2] = d2;
	event.data.data32[3] = d3;
	event.data.data32[4] = d4;
	xcb_send_event (c, 0, target, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*> (&event));
	xcb_flush (c);
}

void DragSource::enter (uint32_t to, int rootX, int rootY, const std::vector<std::string>& uris)
{
	xcb_connection_t* c = impl->connection.get ();
	target = to;
	list.clear ();
	for (const auto& uri : uris)
		list += uri + "\r\n";
	statuses = 0;
	lastAccept = false;
	lastAction.clear ();
	finishedReceived = finishedAccepted = false;
	// Owning XdndSelection makes the target's conversion requests arrive at this connection, which
	// serve answers.
	xcb_set_selection_owner (c, window, atom ("XdndSelection"), XCB_CURRENT_TIME);
	// The high byte of data32[1] holds protocol version 5. Its low bit is clear, so the offered
	// types are only those listed in data32[2..4], here just text/uri-list.
	send ("XdndEnter", 5u << 24, atom ("text/uri-list"));
	move (rootX, rootY);
}

void DragSource::move (int rootX, int rootY)
{
	// Packs root coordinates as x << 16 | y. For example, (300, 200) becomes 0x012C00C8.
	send ("XdndPosition", 0, (static_cast<uint32_t> (rootX) << 16) | (static_cast<uint32_t> (rootY) & 0xFFFF),
	      XCB_CURRENT_TIME, atom ("XdndActionCopy"));
}

void DragSource::drop ()
{
	send ("XdndDrop", 0, XCB_CURRENT_TIME);
}

void DragSource::leave ()
{
	send ("XdndLeave", 0);
}

void DragSource::serve ()
{
	xcb_connection_t* c = impl->connection.get ();
	// Selection requests are answered, and status and finished messages recorded, only while serve
	// drains this connection.
	while (xcb_generic_event_t* event = xcb_poll_for_event (c))
	{
		const uint8_t type = event->response_type & 0x7F;
		if (type == XCB_SELECTION_REQUEST)
		{
			auto* e = reinterpret_cast<xcb_selection_request_event_t*> (event);
			xcb_selection_notify_event_t reply {};
			reply.response_type = XCB_SELECTION_NOTIFY;
			reply.time = e->time;
			reply.requestor = e->requestor;
			reply.selection = e->selection;
			reply.target = e->target;
			reply.property = XCB_ATOM_NONE;
			// Only the URI-list target gets the data. Any other request is refused with property
			// NONE in the notify.
			if (e->target == atom ("text/uri-list") && e->property != XCB_ATOM_NONE)
			{
				xcb_change_property (c, XCB_PROP_MODE_REPLACE, e->requestor, e->property, e->target, 8,
				                     static_cast<uint32_t> (list.size ()), list.data ());
				reply.property = e->property;
			}
			xcb_send_event (c, 0, e->requestor, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*> (&reply));
			xcb_flush (c);
		}
		else if (type == XCB_CLIENT_MESSAGE)
		{
			auto* e = reinterpret_cast<xcb_client_message_event_t*> (event);
			if (e->type == atom ("XdndStatus"))
			{
				++statuses;
				// Bit 0 of data32[1] carries whether the target accepts the drop; data32[4] names
				// the accepted action, if there is one.
				lastAccept = e->data.data32[1] & 1;
				lastAction.clear ();
				if (e->data.data32[4] != XCB_ATOM_NONE)
				{
					Reply<xcb_get_atom_name_reply_t> name (
					    xcb_get_atom_name_reply (c, xcb_get_atom_name (c, e->data.data32[4]), nullptr));
					if (name)
						lastAction.assign (xcb_get_atom_name_name (name.get ()),
						                   static_cast<size_t> (xcb_get_atom_name_name_length (name.get ())));
				}
			}
			else if (e->type == atom ("XdndFinished"))
			{
				finishedReceived = true;
				finishedAccepted = e->data.data32[1] & 1;
			}
		}
		std::free (event);
	}
}

struct Input::Impl
{
	Connection connection;
	xcb_screen_t* screen {nullptr};
	xkb_context* context {nullptr};
	xkb_keymap* keymap {nullptr};
	~Impl ()
	{
		// The keymap is released before the context it was compiled in.
		if (keymap)
			xkb_keymap_unref (keymap);
		if (context)
			xkb_context_unref (context);
	}
};

Input::Input () : impl (std::make_unique<Impl> ())
{
	int screenNumber = 0;
	impl->connection.reset (xcb_connect (nullptr, &screenNumber));
	if (!impl->connection || xcb_connection_has_error (impl->connection.get ()))
		return;
	xcb_connection_t* c = impl->connection.get ();
	impl->screen = xcb_aux_get_screen (c, screenNumber);
	// The XKB extension must be set up before the keymap can be read from the core keyboard. Any
	// failure leaves keymap null, and then every input call does nothing.
	if (xkb_x11_setup_xkb_extension (c, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
	                                 XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, nullptr, nullptr))
	{
		impl->context = xkb_context_new (XKB_CONTEXT_NO_FLAGS);
		int32_t device = xkb_x11_get_core_keyboard_device_id (c);
		if (impl->context && device >= 0)
			impl->keymap = xkb_x11_keymap_new_from_device (impl->context, c, device, XKB_KEYMAP_COMPILE_NO_FLAGS);
	}
}

Input::~Input () = default;

bool Input::isValid () const
{
	return impl->connection && impl->screen && impl->keymap;
}

void Input::sync ()
{
	if (!isValid ())
		return;
	xcb_connection_t* c = impl->connection.get ();
	// Waits for a round trip so the faked input has been processed before the test goes on.
	Reply<xcb_get_input_focus_reply_t> r (xcb_get_input_focus_reply (c, xcb_get_input_focus (c), nullptr));
}

void Input::moveTo (int x, int y)
{
	if (!isValid ())
		return;
	// Moves the pointer to absolute root coordinates.
	xcb_test_fake_input (impl->connection.get (), XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, impl->screen->root,
	                     static_cast<int16_t> (x), static_cast<int16_t> (y), 0);
	sync ();
}

void Input::press (int button)
{
	if (!isValid ())
		return;
	xcb_test_fake_input (impl->connection.get (), XCB_BUTTON_PRESS, static_cast<uint8_t> (button), XCB_CURRENT_TIME,
	                     XCB_NONE, 0, 0, 0);
	sync ();
}

void Input::release (int button)
{
	if (!isValid ())
		return;
	xcb_test_fake_input (impl->connection.get (), XCB_BUTTON_RELEASE, static_cast<uint8_t> (button), XCB_CURRENT_TIME,
	                     XCB_NONE, 0, 0, 0);
	sync ();
}

void Input::click (int x, int y, int button)
{
	moveTo (x, y);
	press (button);
	release (button);
}

void Input::doubleClick (int x, int y, int button)
{
	click (x, y, button);
	// The second press and release follow at once at the same place, within the toolkit's
	// double-click time.
	press (button);
	release (button);
}

void Input::drag (int fromX, int fromY, int toX, int toY, int steps, int button)
{
	moveTo (fromX, fromY);
	press (button);
	steps = std::max (1, steps);
	for (int i = 1; i <= steps; ++i)
		moveTo (fromX + (toX - fromX) * i / steps, fromY + (toY - fromY) * i / steps);
	release (button);
}

void Input::wheel (int x, int y, int notches)
{
	moveTo (x, y);
	// X reports wheel steps as buttons: 4 for positive notches and 5 for negative ones, one press
	// and release per notch.
	int button = notches > 0 ? 4 : 5;
	for (int i = 0; i < std::abs (notches); ++i)
	{
		press (button);
		release (button);
	}
}

bool Input::keycodeFor (uint32_t keysym, uint8_t& keycode, bool& shifted) const
{
	if (!impl->keymap)
		return false;
	xkb_keycode_t min = xkb_keymap_min_keycode (impl->keymap), max = xkb_keymap_max_keycode (impl->keymap);
	// Searches level 0 across all keys before level 1, so an unshifted mapping wins. Only layout 0
	// is searched, and keycodes from 256 up are skipped because the faked-input detail is 8 bits.
	for (int level = 0; level < 2; ++level)
		for (xkb_keycode_t k = min; k <= max && k < 256; ++k)
		{
			const xkb_keysym_t* syms = nullptr;
			int n = xkb_keymap_key_get_syms_by_level (impl->keymap, k, 0, static_cast<xkb_level_index_t> (level), &syms);
			for (int i = 0; i < n; ++i)
				if (syms[i] == keysym)
				{
					keycode = static_cast<uint8_t> (k);
					shifted = level == 1;
					return true;
				}
		}
	return false;
}

void Input::fakeKey (uint32_t keysym, uint8_t type)
{
	if (!isValid ())
		return;
	uint8_t code;
	bool shifted;
	// A keysym with no key in the map sends nothing. The shift level is not applied here; only the
	// key itself is pressed or released.
	if (!keycodeFor (keysym, code, shifted))
		return;
	xcb_test_fake_input (impl->connection.get (), type, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
	sync ();
}

void Input::keyDown (uint32_t keysym)
{
	fakeKey (keysym, XCB_KEY_PRESS);
}

void Input::keyUp (uint32_t keysym)
{
	fakeKey (keysym, XCB_KEY_RELEASE);
}

void Input::tapKey (uint32_t keysym)
{
	if (!isValid ())
		return;
	uint8_t code;
	bool shifted;
	if (!keycodeFor (keysym, code, shifted))
		return;
	uint8_t shiftCode = 0;
	bool dummy;
	// A symbol on the shifted level is sent with Shift_L held around it; if no such key exists,
	// nothing is sent.
	if (shifted && !keycodeFor (XKB_KEY_Shift_L, shiftCode, dummy))
		return;
	xcb_connection_t* c = impl->connection.get ();
	if (shifted)
		xcb_test_fake_input (c, XCB_KEY_PRESS, shiftCode, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
	xcb_test_fake_input (c, XCB_KEY_PRESS, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
	xcb_test_fake_input (c, XCB_KEY_RELEASE, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
	if (shifted)
		xcb_test_fake_input (c, XCB_KEY_RELEASE, shiftCode, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
	sync ();
}

void Input::typeText (const std::string& utf8)
{
	for (size_t i = 0; i < utf8.size ();)
	{
		unsigned char c = static_cast<unsigned char> (utf8[i]);
		uint32_t cp = c;
		// Decodes one UTF-8 sequence: the lead byte gives the count of continuation bytes, and its
		// mask keeps the payload bits. For example, "é" (C3 A9) gives 0xC3 & 0x1F = 3, and (3 <<
		// 6) | 0x29 = 0xE9. A sequence cut short at the end is used as far as it goes.
		int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
		if (extra)
			cp = c & (0x3F >> extra);
		for (int k = 1; k <= extra && i + k < utf8.size (); ++k)
			cp = (cp << 6) | (static_cast<unsigned char> (utf8[i + k]) & 0x3F);
		i += 1 + extra;
		tapKey (xkb_utf32_to_keysym (cp));
	}
}

std::string outputFolder ()
{
	const char* build = std::getenv ("TESSARO_BUILD_DIR");
	std::string folder = std::string (build ? build : "/tmp") + "/test-output";
	// A folder that already exists is fine, because the result of mkdir is ignored.
	mkdir (folder.c_str (), 0775);
	return folder;
}

std::string sourcePath (const std::string& relative)
{
	const char* source = std::getenv ("TESSARO_SOURCE_DIR");
	// The environment variable takes precedence over the source folder compiled into the program.
	return std::string (source ? source : TESSARO_XTEST_SOURCE_DIR) + "/" + relative;
}

size_t openDescriptors ()
{
	size_t count = 0;
	if (DIR* dir = opendir ("/proc/self/fd"))
	{
		// The count includes ".", "..", and the descriptor used to read the directory itself, so
		// it is meaningful only when compared with another count taken the same way.
		while (readdir (dir))
			++count;
		closedir (dir);
	}
	return count;
}

} // namespace tessaro::xtest

// fontconfig keeps its parsed configuration and font patterns for the life of the process
// (Pango's font map holds them); they are caches, not leaks of ours.
extern "C" const char* __lsan_default_suppressions ()
{
	// Each suppression line has the form "leak:" followed by a pattern matched against the library
	// where the leaked memory was allocated.
	return "leak:libfontconfig.so\n";
}
