#pragma once

#include "platform/ui/x11runloop.h"

#include <chrono>
#include <cstddef>
#include <vector>

namespace VSTGUI {
namespace X11 {

// A run loop for hosts that serve the editor by calling it back often on their UI thread
// (an LV2 UI's idle interface) instead of offering a run loop of their own: each idle()
// serves the registered descriptors that have input and fires the timers that are due.
// No thread: nothing happens between two calls.
class IdleRunLoop : public IRunLoop, public NonAtomicReferenceCounted
{
public:
	bool registerEventHandler (int fd, IEventHandler* handler) override;
	bool unregisterEventHandler (IEventHandler* handler) override;
	bool registerTimer (uint64_t intervalMs, ITimerHandler* handler) override;
	bool unregisterTimer (ITimerHandler* handler) override;

	// Serves what is ready now; never waits. Handlers may register and unregister others,
	// or themselves, while they run.
	void idle ();

	size_t eventHandlerCount () const { return events.size (); }
	size_t timerCount () const { return timers.size (); }

private:
	using Clock = std::chrono::steady_clock;
	struct Event
	{
		int fd;
		IEventHandler* handler;
	};
	struct Timer
	{
		ITimerHandler* handler;
		std::chrono::milliseconds interval;
		Clock::time_point due;
	};

	bool hasEventHandler (IEventHandler* handler) const;
	Timer* findTimer (ITimerHandler* handler);

	std::vector<Event> events;
	std::vector<Timer> timers;
};

} // namespace X11
} // namespace VSTGUI
