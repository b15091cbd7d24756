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

// The process-wide run loop: set by the first open frame (or the editor glue), kept while
// anyone holds it. Timers started while there is none wait and start when one is set.
class RunLoop
{
public:
	static void init (const SharedPointer<IRunLoop>& runLoop);
	static void exit ();
	static IRunLoop* get ();
};

} // namespace X11
} // namespace VSTGUI
