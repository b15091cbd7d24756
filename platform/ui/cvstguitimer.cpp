/*
 * Runs timers on whichever X11 run loop is current, even as run loops arrive and leave. A shared
 * state keeps a stack of run loops, whose newest serves all timers, plus a list of timers
 * registered on a loop and a list of timers waiting for one. start and stop add and remove a
 * timer's handler there. init and exit change the stack and call rehome, which moves timers onto
 * the newest loop or into waiting. A handler's onTimer calls fire.
 */
#include "cvstguitimer.h"

#include "platform_frame.h"
#include "x11runloop.h"

#include <algorithm>
#include <vector>

namespace VSTGUI {

IdStringPtr CVSTGUITimer::kMsgTimer = "timer fired";

struct CVSTGUITimer::Handler : X11::ITimerHandler
{
	explicit Handler (CVSTGUITimer* timer) : timer (timer) {}
	void onTimer () override { timer->fire (); }

	CVSTGUITimer* timer;
	X11::IRunLoop* registeredWith {nullptr};
};

namespace {

struct RunLoopState
{
	// One entry per init: the newest serves the timers. Instances of the plug-in in one host
	// may bring run loops of their own, and any of them may leave first.
	std::vector<SharedPointer<X11::IRunLoop>> runLoops;
	std::vector<std::pair<CVSTGUITimer::Handler*, uint32_t>> waitingIntervals;
	std::vector<std::pair<CVSTGUITimer::Handler*, uint32_t>> registered;

	X11::IRunLoop* current () const { return runLoops.empty () ? nullptr : runLoops.back ().get (); }

	// Moves every timer onto the current run loop (or into the waiting list without one).
	void rehome ()
	{
		X11::IRunLoop* target = current ();
		std::vector<std::pair<CVSTGUITimer::Handler*, uint32_t>> all;
		for (auto& entry : registered)
		{
			// Timers already on the target stay, and the rest are unregistered from their old loop
			// and queued. Example: with loops A then B, when B exits its timers leave B, wait,
			// then register on A; if A also exits, all of them wait.
			if (entry.first->registeredWith == target)
			{
				all.push_back (entry);
				continue;
			}
			if (auto* old = entry.first->registeredWith)
				old->unregisterTimer (entry.first);
			entry.first->registeredWith = nullptr;
			waitingIntervals.push_back (entry);
		}
		registered = std::move (all);
		if (!target)
			return;
		auto waiting = std::move (waitingIntervals);
		waitingIntervals.clear ();
		for (auto& [handler, interval] : waiting)
		{
			target->registerTimer (interval, handler);
			handler->registeredWith = target;
			registered.emplace_back (handler, interval);
		}
	}
};

RunLoopState& state ()
{
	static RunLoopState s;
	return s;
}

} // namespace

namespace X11 {

void RunLoop::init (const SharedPointer<IRunLoop>& runLoop)
{
	if (!runLoop)
		return;
	auto& s = state ();
	s.runLoops.push_back (runLoop);
	s.rehome ();
}

void RunLoop::exit ()
{
	auto& s = state ();
	if (s.runLoops.empty ())
		return;
	exit (s.runLoops.back ());
}

void RunLoop::exit (const SharedPointer<IRunLoop>& runLoop)
{
	auto& s = state ();
	// Searched from the newest entry, so if one loop was initialised twice, its latest entry is
	// removed.
	auto it = std::find_if (s.runLoops.rbegin (), s.runLoops.rend (),
	                        [&] (const auto& entry) { return entry.get () == runLoop.get (); });
	if (it == s.runLoops.rend ())
		return;
	// Keep the run loop alive until its timers have left it.
	SharedPointer<IRunLoop> leaving = *it;
	// std::next(it).base() is the forward iterator to the element `it` points at.
	s.runLoops.erase (std::next (it).base ());
	s.rehome ();
}

IRunLoop* RunLoop::get ()
{
	return state ().current ();
}

} // namespace X11

CVSTGUITimer::CVSTGUITimer (CBaseObject* timerObject, uint32_t fireTimeMs, bool doStart)
: timerObject (timerObject), handler (new Handler (this)), fireTime (fireTimeMs)
{
	if (doStart)
		start ();
}

CVSTGUITimer::CVSTGUITimer (const CallbackFunc& callback, uint32_t fireTimeMs, bool doStart)
: callback (callback), handler (new Handler (this)), fireTime (fireTimeMs)
{
	if (doStart)
		start ();
}

CVSTGUITimer::~CVSTGUITimer ()
{
	// Stopped before the handler is deleted, so no run loop or list still refers to it.
	stop ();
	delete handler;
}

bool CVSTGUITimer::start ()
{
	if (running)
		return true;
	auto& s = state ();
	running = true;
	if (auto* loop = s.current ())
	{
		loop->registerTimer (fireTime, handler);
		handler->registeredWith = loop;
		s.registered.emplace_back (handler, fireTime);
	}
	else
		s.waitingIntervals.emplace_back (handler, fireTime);
	return true;
}

bool CVSTGUITimer::stop ()
{
	if (!running)
		return true;
	running = false;
	auto& s = state ();
	if (handler->registeredWith)
		handler->registeredWith->unregisterTimer (handler);
	handler->registeredWith = nullptr;
	auto isMine = [this] (const auto& e) { return e.first == handler; };
	auto& w = s.waitingIntervals;
	w.erase (std::remove_if (w.begin (), w.end (), isMine), w.end ());
	auto& r = s.registered;
	r.erase (std::remove_if (r.begin (), r.end (), isMine), r.end ());
	return true;
}

bool CVSTGUITimer::setFireTime (uint32_t newFireTimeMs)
{
	if (newFireTimeMs == fireTime)
		return true;
	fireTime = newFireTimeMs;
	// A running timer is re-registered so the new interval takes effect, while a stopped one keeps
	// the interval for its next start.
	if (running)
	{
		stop ();
		start ();
	}
	return true;
}

void CVSTGUITimer::fire ()
{
	if (!running)
		return;
	// Held for the call so a callback that releases the last reference to this timer does not
	// destroy it mid-call.
	SharedPointer<CVSTGUITimer> guard (this);
	if (callback)
		callback (this);
	else if (timerObject)
		timerObject->notify (this, kMsgTimer);
	flushAllFrames ();
}

} // namespace VSTGUI
