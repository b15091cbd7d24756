/*
 * Serves as a polling run loop for hosts that call idle periodically. Registered descriptors and
 * timers are held in lists. Each idle call polls the descriptors without waiting and fires every
 * timer whose due time has passed. Handlers may register or unregister any entry, including
 * themselves, from inside a callback.
 */
#include "platform/ui/linux/idle_run_loop.h"

#include <poll.h>

#include <algorithm>

namespace VSTGUI {
namespace X11 {

bool IdleRunLoop::registerEventHandler (int fd, IEventHandler* handler)
{
	// Each handler may be registered once; negative descriptors and null handlers are rejected.
	if (fd < 0 || !handler || hasEventHandler (handler))
		return false;
	events.push_back ({fd, handler});
	return true;
}

bool IdleRunLoop::unregisterEventHandler (IEventHandler* handler)
{
	const auto it = std::find_if (events.begin (), events.end (), [&] (const Event& e) { return e.handler == handler; });
	if (it == events.end ())
		return false;
	events.erase (it);
	return true;
}

bool IdleRunLoop::registerTimer (uint64_t intervalMs, ITimerHandler* handler)
{
	if (!handler || findTimer (handler))
		return false;
	// An interval of 0 is raised to 1 ms, and the first firing comes one interval after
	// registration.
	const std::chrono::milliseconds interval (std::max<uint64_t> (intervalMs, 1));
	timers.push_back ({handler, interval, Clock::now () + interval});
	return true;
}

bool IdleRunLoop::unregisterTimer (ITimerHandler* handler)
{
	const auto it = std::find_if (timers.begin (), timers.end (), [&] (const Timer& t) { return t.handler == handler; });
	if (it == timers.end ())
		return false;
	timers.erase (it);
	return true;
}

bool IdleRunLoop::hasEventHandler (IEventHandler* handler) const
{
	return std::any_of (events.begin (), events.end (), [&] (const Event& e) { return e.handler == handler; });
}

IdleRunLoop::Timer* IdleRunLoop::findTimer (ITimerHandler* handler)
{
	const auto it = std::find_if (timers.begin (), timers.end (), [&] (const Timer& t) { return t.handler == handler; });
	return it == timers.end () ? nullptr : &*it;
}

void IdleRunLoop::idle ()
{
	// The lists can change under a handler, so each is served from a copy and a handler
	// is only called while it is still registered.
	SharedPointer<IdleRunLoop> keepAlive (this);
	if (!events.empty ())
	{
		std::vector<pollfd> fds;
		fds.reserve (events.size ());
		for (const auto& e : events)
			fds.push_back ({e.fd, POLLIN, 0});
		const std::vector<Event> polled = events;
		// A timeout of 0 makes poll return immediately instead of blocking the host.
		if (::poll (fds.data (), static_cast<nfds_t> (fds.size ()), 0) > 0)
			for (size_t i = 0; i < fds.size (); ++i)
				if ((fds[i].revents & (POLLIN | POLLHUP | POLLERR)) && hasEventHandler (polled[i].handler))
					polled[i].handler->onEvent ();
	}
	const auto now = Clock::now ();
	std::vector<ITimerHandler*> due;
	for (auto& t : timers)
		if (t.due <= now)
		{
			due.push_back (t.handler);
			// A host that calls late fires a timer once, not once per missed interval.
			t.due = std::max (t.due + t.interval, now + t.interval / 2);
		}
	for (auto* handler : due)
		if (findTimer (handler))
			handler->onTimer ();
}

} // namespace X11
} // namespace VSTGUI
