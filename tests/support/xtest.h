#pragma once

// The X test rig: a private Xvfb server, a host-like top-level window, a run loop for the
// toolkit, screenshots and XTest input.

#include "platform/ui/x11runloop.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tessaro::xtest {

// Starts `Xvfb` on a display number it picks itself and points DISPLAY at it; stops it again
// on destruction.
class XvfbServer
{
public:
	XvfbServer () = default;
	~XvfbServer ();
	XvfbServer (const XvfbServer&) = delete;
	XvfbServer& operator= (const XvfbServer&) = delete;

	bool start (int width = 1920, int height = 1200);
	void stop ();
	bool isRunning () const { return pid > 0; }
	const std::string& display () const { return displayName; }

private:
	int pid {-1};
	std::string displayName;
	std::string previousDisplay;
	bool hadDisplay {false};
};

// One process-wide server for a test program; started on first use.
XvfbServer& sharedXvfb ();

struct Image
{
	int width {0};
	int height {0};
	std::vector<uint32_t> pixels; // 0xAARRGGBB, alpha 0xFF

	uint32_t at (int x, int y) const { return pixels[static_cast<size_t> (y) * width + x]; }
	bool savePng (const std::string& path) const;
	static Image loadPng (const std::string& path);
	Image crop (int x, int y, int w, int h) const;
	bool empty () const { return pixels.empty (); }
};

struct ImageDiff
{
	bool sameSize {false};
	double fractionDifferent {1.}; // pixels whose channel difference exceeds the tolerance
	int maxDifference {255};
};

ImageDiff compareImages (const Image& a, const Image& b, int tolerance);

// Red, green and blue of a pixel.
inline int red (uint32_t p) { return (p >> 16) & 0xFF; }
inline int green (uint32_t p) { return (p >> 8) & 0xFF; }
inline int blue (uint32_t p) { return p & 0xFF; }

// A run loop as a host provides it: file descriptors through poll(), timers by due time.
class TestRunLoop : public VSTGUI::X11::IRunLoop, public VSTGUI::NonAtomicReferenceCounted
{
public:
	bool registerEventHandler (int fd, VSTGUI::X11::IEventHandler* handler) override;
	bool unregisterEventHandler (VSTGUI::X11::IEventHandler* handler) override;
	bool registerTimer (uint64_t intervalMs, VSTGUI::X11::ITimerHandler* handler) override;
	bool unregisterTimer (VSTGUI::X11::ITimerHandler* handler) override;

	// Serves handlers and timers for `ms` milliseconds.
	void runFor (int ms);
	// Serves until `done` is true (checked after each dispatch) or the timeout passes.
	bool runUntil (const std::function<bool ()>& done, int timeoutMs = 3000);
	// One round: waits at most `timeoutMs` for a descriptor, then runs due timers.
	void iterate (int timeoutMs);

	size_t eventHandlerCount () const { return handlers.size (); }
	size_t timerCount () const { return timers.size (); }
	uint64_t timerFireCount () const { return fired; }

private:
	struct Timer
	{
		VSTGUI::X11::ITimerHandler* handler;
		uint64_t intervalMs;
		uint64_t due;
	};
	std::vector<std::pair<int, VSTGUI::X11::IEventHandler*>> handlers;
	std::vector<Timer> timers;
	uint64_t fired {0};
};

// A top-level window standing in for the host's editor window, on a connection of its own.
class HostWindow
{
public:
	HostWindow (int width, int height, int x = 40, int y = 40);
	~HostWindow ();
	HostWindow (const HostWindow&) = delete;
	HostWindow& operator= (const HostWindow&) = delete;

	bool isValid () const;
	uint32_t id () const { return window; }
	void* handle () const { return reinterpret_cast<void*> (static_cast<uintptr_t> (window)); }
	void resize (int width, int height);
	// Root-window position of a point in `w` (our window by default).
	bool toRoot (int x, int y, int& rootX, int& rootY, uint32_t w = 0) const;
	// Pixels of the window (including embedded children) or of any window id.
	Image capture (uint32_t w = 0) const;
	Image captureRoot (int x, int y, int width, int height) const;
	// Child windows of our window.
	std::vector<uint32_t> children () const;
	// Windows directly under the root that are mapped and override-redirect (pop-up menus).
	std::vector<uint32_t> popupWindows () const;
	bool geometry (uint32_t w, int& x, int& y, int& width, int& height) const;
	// Value of a 32-bit property of a window, empty when absent.
	std::vector<uint32_t> property (uint32_t w, const std::string& name) const;
	uint32_t inputFocus () const;
	void sync () const;

	// The host as an XEmbed embedder of `client`: it takes the keyboard focus itself, tells
	// the client it is embedded, and from then on serveEmbedding() answers the client's
	// focus requests and forwards the keys it receives while the client has the focus.
	void embed (uint32_t client);
	void serveEmbedding ();
	// The embedder moves its focus elsewhere (XEMBED_FOCUS_OUT to the client).
	void takeFocusFromClient ();
	int focusRequests () const { return requests; }
	bool clientHasFocus () const { return clientFocused; }

private:
	void sendXEmbed (uint32_t message, uint32_t detail = 0, uint32_t data = 0);

	struct Impl;
	std::unique_ptr<Impl> impl;
	uint32_t window {0};
	uint32_t client {0};
	int requests {0};
	bool clientFocused {false};
};

// A file manager dragging files (XDND version 5, offered as text/uri-list) onto a window,
// on a connection of its own. serve() answers the target's requests; call it while the
// target's run loop runs.
class DragSource
{
public:
	DragSource ();
	~DragSource ();
	DragSource (const DragSource&) = delete;
	DragSource& operator= (const DragSource&) = delete;

	bool isValid () const;
	// Enters `target` and moves to the root point (rootX, rootY) with the given URIs.
	void enter (uint32_t target, int rootX, int rootY, const std::vector<std::string>& uris);
	// Reports the position again, as a moving pointer does.
	void move (int rootX, int rootY);
	void drop ();
	void leave ();
	void serve ();

	// The target's last answer: whether it would take the drop, and with which action
	// ("XdndActionCopy", or empty for none): what the drag cursor shows.
	bool statusReceived () const { return statuses > 0; }
	bool accepted () const { return lastAccept; }
	std::string action () const { return lastAction; }
	bool finished () const { return finishedReceived; }
	bool dropAccepted () const { return finishedAccepted; }

private:
	void send (const char* type, uint32_t d1, uint32_t d2 = 0, uint32_t d3 = 0, uint32_t d4 = 0);
	uint32_t atom (const char* name) const;

	struct Impl;
	std::unique_ptr<Impl> impl;
	uint32_t window {0};
	uint32_t target {0};
	std::string list;
	int statuses {0};
	bool lastAccept {false};
	std::string lastAction;
	bool finishedReceived {false};
	bool finishedAccepted {false};
};

// Mouse and keyboard through the X test extension. Positions are root-window pixels.
class Input
{
public:
	Input ();
	~Input ();
	Input (const Input&) = delete;
	Input& operator= (const Input&) = delete;

	bool isValid () const;
	void moveTo (int x, int y);
	void press (int button);
	void release (int button);
	void click (int x, int y, int button = 1);
	void doubleClick (int x, int y, int button = 1);
	void drag (int fromX, int fromY, int toX, int toY, int steps = 8, int button = 1);
	void wheel (int x, int y, int notches); // positive: up
	// Key by X keysym (XKB_KEY_...). Shift is pressed when the symbol needs it.
	void keyDown (uint32_t keysym);
	void keyUp (uint32_t keysym);
	void tapKey (uint32_t keysym);
	void typeText (const std::string& utf8);
	void sync ();

private:
	bool keycodeFor (uint32_t keysym, uint8_t& keycode, bool& shifted) const;
	void fakeKey (uint32_t keysym, uint8_t type);
	struct Impl;
	std::unique_ptr<Impl> impl;
};

// Folder for files a test writes (screenshots); created when needed.
std::string outputFolder ();

// The process's open file descriptors: a window, timer or connection left behind by an
// editor shows up here.
size_t openDescriptors ();
// Reference images live in the source tree under tests/ui/reference.
std::string sourcePath (const std::string& relative);

} // namespace tessaro::xtest
