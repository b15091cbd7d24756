#pragma once

#include "vstguibase.h"

#include <cstdint>

namespace VSTGUI {

class IPlatformFrameConfig
{
public:
	virtual ~IPlatformFrameConfig () noexcept = default;
};

namespace X11 {

class IEventHandler
{
public:
	virtual ~IEventHandler () noexcept = default;
	virtual void onEvent () = 0;
};

class ITimerHandler
{
public:
	virtual ~ITimerHandler () noexcept = default;
	virtual void onTimer () = 0;
};

// The host's run loop as the toolkit sees it: every file descriptor (the X connection, dialog
// pipes) and every timer is served by it, on the host's UI thread.
class IRunLoop : virtual public IReference
{
public:
	virtual bool registerEventHandler (int fd, IEventHandler* handler) = 0;
	virtual bool unregisterEventHandler (IEventHandler* handler) = 0;
	virtual bool registerTimer (uint64_t intervalMs, ITimerHandler* handler) = 0;
	virtual bool unregisterTimer (ITimerHandler* handler) = 0;
};

struct FrameConfig : IPlatformFrameConfig
{
	SharedPointer<IRunLoop> runLoop;
};

// The process-wide run loop for timers: each editor glue (or test) adds its host's run loop
// with init and removes it with exit; the newest one serves. When it leaves, running timers
// move to the one before it, or wait until a run loop comes. Timers started while there is
// none wait likewise.
class RunLoop
{
public:
	static void init (const SharedPointer<IRunLoop>& runLoop);
	static void exit (const SharedPointer<IRunLoop>& runLoop);
	static void exit (); // removes the newest
	static IRunLoop* get ();
};

// An editor that brings its own host's run loop; a frame opened without a configuration
// serves its window from it.
class IRunLoopProvider
{
public:
	virtual ~IRunLoopProvider () noexcept = default;
	virtual IRunLoop* getX11RunLoop () const = 0;
};

} // namespace X11
} // namespace VSTGUI
